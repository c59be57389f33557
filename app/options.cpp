// zorbel's command line: the usage text and the reading of the options into
// Options, each bad option or value refused with its reason.
#include "app/options.h"

#include "host/core/clock.h"
#include "host/core/value.h"

namespace app {

// Turns the argument list into an Options value in one pass from left to right, and holds the help
// text that describes it. Each argument is matched against the known names, those with a value
// take the next argument too, and the first problem ends the reading with its reason. Rules
// between options are checked after the loop, so their order does not matter. The two functions
// share no table of options: a new one has to be added to both by hand.
std::string usageText() {
    return "Usage: zorbel [--workspace DIR | --demo [--keep-demo]] [--script FILE]\n"
           "              [--clock HH:MM:SS] [--date YYYY-MM-DD] [--trace-level N]\n"
           "              [--script-memory MB] [--script-timeout SECONDS] [--help] [--version]\n"
           "\n"
           "  --workspace DIR    use the workspace in DIR (made there when DIR has no aliases file)\n"
           "  --demo             use a new demo workspace in a new temporary folder, named on\n"
           "                     standard error and removed when zorbel ends\n"
           "  --keep-demo        keep the demo's folder when zorbel ends\n"
           "  --script FILE      run on the scripted desktop, fed from FILE (- for standard input);\n"
           "                     the transcript goes to standard output\n"
           "  --clock HH:MM:SS   the time of day the host gives for the whole run\n"
           "  --date YYYY-MM-DD  the date the host gives for the whole run\n"
           "  --trace-level N    the level up to which the main window traces (0 to 9)\n"
           "  --script-memory MB the memory one play of a user's script may take (default 256)\n"
           "  --script-timeout SECONDS\n"
           "                     ends a user's script that runs longer (default: no limit)\n"
           "  --help             this text\n"
           "  --version          the version\n";
}

// A repeated option overwrites the earlier value, so the last one counts.
host::Result<Options> parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop's own step then passes it: in "--script - --demo"
        // the value is "-" and the next option read is --demo. The value is taken as it stands,
        // even if it begins with a dash. The reference a still names the option afterwards, for
        // use in messages.
        auto value = [&](const char* what) -> host::Result<std::string> {
            if (i + 1 >= args.size()) return host::fail(a + " needs " + what);
            return args[++i];
        };
        // Only sets the flag and reads on, so a bad option after --help still fails.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--keep-demo") {
            o.keepDemo = true;
        } else if (a == "--workspace") {
            auto v = value("a folder");
            HOST_TRY(v);
            o.workspace = *v;
        } else if (a == "--script") {
            auto v = value("a file");
            HOST_TRY(v);
            o.script = *v;
        } else if (a == "--clock") {
            auto v = value("a time HH:MM:SS");
            HOST_TRY(v);
            // Parsed only as a check; the text itself is what gets stored.
            if (!host::Clock::parseTime(*v)) return host::fail("--clock takes a time HH:MM:SS, not " + *v);
            o.clock = *v;
        } else if (a == "--date") {
            auto v = value("a date YYYY-MM-DD");
            HOST_TRY(v);
            if (!host::Clock::parseDate(*v)) return host::fail("--date takes a date YYYY-MM-DD, not " + *v);
            o.date = *v;
        } else if (a == "--script-memory" || a == "--script-timeout") {
            auto v = value("a whole number");
            HOST_TRY(v);
            // Both options share this check, and 0 is refused along with text that is no number.
            // Leaving the option out, not giving 0, is how to get the default.
            auto n = host::toLongInt(host::Value(*v));
            if (!n || *n < 1) return host::fail(a + " takes a whole number above 0, not " + *v);
            (a == "--script-memory" ? o.scriptMemory : o.scriptTimeout) = *n;
        } else if (a == "--trace-level") {
            auto v = value("a number");
            HOST_TRY(v);
            auto n = host::toSmallInt(host::Value(*v));
            if (!n) return host::fail("--trace-level takes a whole number, not " + *v);
            // Stays unset without the option, so a given level 0 can be told from none.
            o.traceLevel = *n;
        } else return host::fail("unknown option " + a);
    }
    if (o.demo && !o.workspace.empty()) return host::fail("--demo and --workspace exclude each other");
    if (o.keepDemo && !o.demo) return host::fail("--keep-demo goes with --demo");
    return o;
}

}  // namespace app
