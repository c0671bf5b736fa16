/*
 * Sorts the arguments into run, help, version or wrong without needing an application object. Qt's
 * options are recognised from a table only so that they can be skipped together with their values.
 * Nothing is printed here; the caller acts on the result.
 */
#include "app/CommandLine.h"

#include <array>
#include <string_view>

namespace {

// Qt's application options, written with one dash or two, and whether each
// takes a value (QGuiApplication, QApplication and the X11 platform).
struct TQtOption {
    std::string_view Name;
    bool TakesValue;
};
constexpr std::array<TQtOption, 22> QtOptions{{
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},       {"display", true},
    {"geometry", true},      {"title", true},
    {"icon", true},          {"name", true},
    {"style", true},         {"stylesheet", true},
    {"reverse", false},      {"widgetcount", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},         {"testability", false},
}};

// Returns the table entry for an argument with one or two leading dashes, or null when it is not a
// Qt option.
const TQtOption* FindQtOption(std::string_view Arg) {
    if (Arg.starts_with("--"))
        Arg.remove_prefix(2);
    else if (Arg.starts_with("-"))
        Arg.remove_prefix(1);
    else
        return nullptr;
    const std::size_t equals = Arg.find('=');
    const bool withValue = equals != std::string_view::npos;
    if (withValue) Arg = Arg.substr(0, equals);
    // An attached value is accepted only where the option takes one: "-style=x" matches, "-sync=x"
    // does not and ends up as an unknown option.
    for (const TQtOption& o : QtOptions)
        if (o.Name == Arg && (o.TakesValue || !withValue)) return &o;
    return nullptr;
}

} // namespace

TCommandLine ParseCommandLine(int Count, const char* const* Args) {
    TCommandLine result;
    for (int i = 1; i < Count; ++i) {
        const std::string_view a = Args[i];
        if (a == "--help" || a == "-h") return {TCommandLine::Help, {}};
        if (a == "--version") return {TCommandLine::Version, {}};
        if (const TQtOption* qt = FindQtOption(a)) {
            // For "-style x" the next argument is skipped unread, even if it looks like an option.
            // When none follows, the index passes Count and the loop ends.
            if (qt->TakesValue && a.find('=') == std::string_view::npos) ++i; // its value
            continue;
        }
        // A lone "-" counts as an argument, not as an option.
        const bool option = a.size() > 1 && a[0] == '-';
        return {TCommandLine::Wrong,
                std::string(option ? "unknown option '" : "unexpected argument '") +
                    std::string(a) + "' (try --help)"};
    }
    return result;
}

std::string UsageText() {
    return "usage: velquist [--help | --version]\n"
           "Velquist, a compact stereo level meter for the desktop. It takes no arguments;\n"
           "every option sits in the context menu (right mouse button on the meters).\n"
           "  --help     print this text and exit\n"
           "  --version  print the program file's version and exit\n"
           "Qt's standard options (-platform, -style, ...) are accepted.\n";
}
