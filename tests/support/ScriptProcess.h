// A helper of the tests written in Python (the vqtest package in scripts/),
// run as a child process and talked to one line at a time over its standard
// input and output. Closing its standard input tells it to end.
//
// Thread: one thread drives an instance. Ownership: the instance owns the
// child; the destructor closes its standard input and waits until it has
// gone, so that whatever the child started is gone too.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class TScriptProcess {
public:
    // python3 -m Module Args..., with the vqtest package on PYTHONPATH.
    // Throws std::runtime_error if it cannot be started.
    TScriptProcess(const std::string& Module, const std::vector<std::string>& Args);
    ~TScriptProcess();
    TScriptProcess(const TScriptProcess&) = delete;
    TScriptProcess& operator=(const TScriptProcess&) = delete;

    // The next line of its standard output, without the newline; "" once
    // the child has closed it.
    std::string ReadLine();
    // Writes Line and a newline to its standard input; false if the child
    // has gone.
    bool WriteLine(const std::string& Line);

private:
    pid_t pid = -1;
    int input = -1;      // the child's standard input
    int output = -1;     // the child's standard output
    std::string pending; // read beyond the last line returned
};
