// velquist-versiongen DESCRIPTION OUTPUT: makes the resource block that the
// build places in a program file's ".velquist_version" section, from a
// description file (see VersionDescription.h).
#include "platform/versioninfo/ResourceSection.h"
#include "platform/versioninfo/VersionDescription.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

int Fail(const std::string& Message) {
    std::fprintf(stderr, "velquist-versiongen: %s\n", Message.c_str());
    return 1;
}

// Binary mode keeps the bytes as they are, which PNG data needs. An empty file is read
// successfully and gives an empty Out.
bool ReadAll(const std::string& Path, std::string& Out) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return false;
    Out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: velquist-versiongen DESCRIPTION OUTPUT");
    std::string text, error;
    if (!ReadAll(argv[1], text)) return Fail(std::string("cannot read ") + argv[1]);
    VersionDescription description;
    // The inner parentheses make a std::string first; argv[1] + ": " would add two pointers and
    // not compile.
    if (!ParseVersionDescription(text, description, error)) return Fail(argv[1] + (": " + error));

    ResourceSection section;
    // With version_data=none the member stays unset, while icons are still packed.
    if (description.HasVersionData) section.VersionData = description.Resource.Serialize();
    for (const auto& path : description.IconPaths) {
        std::string icon;
        // ReadAll accepts an empty file, so emptiness is tested here; ExtractFileIcon would report
        // such an icon as missing.
        if (!ReadAll(path, icon) || icon.empty()) return Fail("cannot read icon " + path);
        section.Icons.emplace_back(icon.begin(), icon.end());
    }
    const auto bytes = section.Pack();

    // The block is written beside the output and renamed over it, so a failed write leaves an
    // existing output untouched.
    const std::string output = argv[2], temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open or write also shows here, as the stream keeps its error state.
        if (!out.flush()) return Fail("cannot write " + temporary);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) return Fail("cannot write " + output + ": " + ec.message());
    return 0;
}
