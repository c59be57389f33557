// Display formats: the parser of a format specification, the named formats and
// the defaults of each kind, and the text of a date, time or Logical in a format.
#include "host/core/formats.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "host/core/text.h"

namespace host {

namespace {

// Reads one specification from left to right.
class Parser {
public:
    // Keeps references to both arguments, so they must outlive the parser. The target is filled
    // while reading, so after a failure it may be half written; Formats::parse then returns only
    // the reason.
    Parser(const std::string& s, FormatSpec& out) : s_(s), f_(out) {}

    // Reads items separated by commas, each a kind letter followed by its codes. The first item
    // sets the kind for the whole specification, and later items must repeat it: "tna( am),th1" is
    // one time format built from two items.
    std::optional<std::string> run() {  // the reason, nullopt when well formed
        if (trim(s_).empty()) return "the specification is empty";
        bool first = true;
        while (true) {
            skipBlanks();
            // Reached again after each comma, so a trailing comma as in "dd2," is reported here as
            // an empty item, as are two commas in a row.
            if (at_ >= s_.size() || s_[at_] == ',') return "an item is empty";
            char kind = s_[at_++];
            if (kind != 'd' && kind != 't' && kind != 'l')
                return std::string("unknown kind letter '") + kind + "'";
            if (first) {
                kind_ = kind;
                f_.kind = kind == 'd' ? FormatSpec::Kind::Date
                        : kind == 't' ? FormatSpec::Kind::Time
                                      : FormatSpec::Kind::Logical;
                first = false;
            } else if (kind != kind_) {
                return std::string("the item of kind '") + kind + "' does not fit a format of kind '" + kind_ + "'";
            }
            if (auto r = codes()) return r;
            skipBlanks();
            if (at_ >= s_.size()) break;
            if (s_[at_] != ',') return "unexpected '" + std::string(1, s_[at_]) + "' at position " + pos();
            ++at_;
        }
        // Runs only after the last item, because the layout and the morning and afternoon texts
        // may come in any item and in any order.
        finish();
        return std::nullopt;
    }

private:
    // Messages count positions from 1, while at_ counts from 0.
    std::string pos() const { return std::to_string(at_ + 1); }
    void skipBlanks() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
    }

    // The codes of one item, up to a ',' or the end.
    std::optional<std::string> codes() {
        // A blank ends the item's codes too; run() then accepts only a comma or the end after it.
        // Blanks inside a bracketed text are not seen here, since text() consumes them.
        while (at_ < s_.size() && s_[at_] != ',' && s_[at_] != ' ' && s_[at_] != '\t') {
            // After this step at_ equals the 1-based position of c, which is why the unknown-code
            // message uses it directly instead of pos().
            char c = s_[at_++];
            std::optional<std::string> r;
            if (c == 'o' && kind_ != 'l')
                r = text(layout_, false, "o");
            else if (kind_ == 'd' && (c == 'd' || c == 'm' || c == 'y'))
                r = digit(c, c == 'd' ? f_.day : c == 'm' ? f_.month : f_.year, c == 'd' ? 2 : c == 'm' ? 4 : 3);
            else if (kind_ == 't' && (c == 'h' || c == 'm' || c == 's'))
                r = digit(c, c == 'h' ? f_.hours : c == 'm' ? f_.minutes : f_.seconds, 2);
            else if (kind_ == 't' && c == 'n' && at_ < s_.size() && (s_[at_] == 'a' || s_[at_] == 'p')) {
                // The second letter is part of the code, so "na" and "np" are remembered
                // separately and both may be given once.
                char half = s_[at_++];
                r = text(half == 'a' ? f_.morning : f_.afternoon, false, std::string("n") + half);
            } else if (kind_ == 'l' && (c == 't' || c == 'f'))
                r = text(c == 't' ? f_.trueText : f_.falseText, true, std::string(1, c));
            else
                r = std::string("unknown code '") + c + "' at position " + std::to_string(at_);
            if (r) return r;
        }
        return std::nullopt;
    }

    // Reads the one digit that picks the form of a date or time part, from 1 to highest. The code
    // is also added to order_, from which finish() builds a layout when none is given.
    std::optional<std::string> digit(char code, int& into, int highest) {
        // seen_ lasts for the whole specification, so a repeat in a later item fails as well:
        // "dd2,dd1" is refused.
        if (!seen_.insert(std::string(1, code)).second) return std::string("the code '") + code + "' is given twice";
        order_.push_back(code);
        if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9')
            return std::string("the code '") + code + "' needs a digit";
        int d = s_[at_++] - '0';
        if (d < 1 || d > highest) return std::string("the code '") + code + "' has no form " + std::to_string(d);
        into = d;
        return std::nullopt;
    }

    // "(TEXT)" or "(\"TEXT\")" into `into`.
    std::optional<std::string> text(std::string& into, bool quotesRequired, const std::string& code) {
        if (!seen_.insert(code).second) return "the code '" + code + "' is given twice";
        // A separate flag is needed because "o()" gives an empty layout, which must still count as
        // given and not be replaced by the default one.
        if (code == "o") hasLayout_ = true;
        if (at_ >= s_.size() || s_[at_] != '(') return "the code '" + code + "' needs a '(' at position " + pos();
        ++at_;
        into.clear();
        if (at_ < s_.size() && s_[at_] == '"') {
            ++at_;
            while (true) {
                if (at_ >= s_.size()) return "the text of '" + code + "' has no closing quote";
                char c = s_[at_++];
                if (c == '"') break;
                // A backslash escapes only a quote or another backslash. Before any other
                // character it stays in the text as an ordinary character.
                if (c == '\\' && at_ < s_.size() && (s_[at_] == '"' || s_[at_] == '\\')) c = s_[at_++];
                into.push_back(c);
            }
            if (at_ >= s_.size() || s_[at_] != ')') return "the '(' of '" + code + "' is not closed";
            ++at_;
            return std::nullopt;
        }
        if (quotesRequired) return "the text of '" + code + "' must be in quotes";
        // Text without quotes runs to the first ')' and has no escapes, so a text that contains
        // ')' has to be quoted.
        auto close = s_.find(')', at_);
        if (close == std::string::npos) return "the '(' of '" + code + "' is not closed";
        into = s_.substr(at_, close - at_);
        at_ = close + 1;
        return std::nullopt;
    }

    // Settles what depends on the whole specification. Without a layout the parts are joined in
    // the order their codes came: "dm2d1" gives "%m.%d". With no part codes either, "d" gives
    // "%d.%m.%y" and "t" gives "%h:%m:%s".
    void finish() {
        if (kind_ == 'l') return;
        if (hasLayout_) {
            f_.layout = layout_;
        } else {
            std::vector<char> parts = order_;
            if (parts.empty()) parts = kind_ == 'd' ? std::vector<char>{'d', 'm', 'y'} : std::vector<char>{'h', 'm', 's'};
            f_.layout.clear();
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i) f_.layout += kind_ == 'd' ? "." : ":";
                f_.layout += std::string("%") + parts[i];
            }
        }
        // One of the two texts is enough to switch to the 12-hour clock; the other half of the day
        // then gets no suffix.
        if (kind_ == 't') f_.twelveHour = !f_.morning.empty() || !f_.afternoon.empty();
    }

    const std::string& s_;
    FormatSpec& f_;
    std::size_t at_ = 0;
    char kind_ = 0;
    std::string layout_;
    bool hasLayout_ = false;
    std::vector<char> order_;
    std::set<std::string> seen_;
};

// Pads with zeros to at least the given width and never cuts: 7 in two digits is "07", 123 in two
// digits stays "123".
std::string number(int n, int digits) {
    char buf[32];
    if (n >= 0 && digits <= 4) {  // days, months, hours, years: without printf
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        std::size_t len = static_cast<std::size_t>(end - buf);
        std::size_t width = static_cast<std::size_t>(std::max(digits, 1));
        return len >= width ? std::string(buf, len) : std::string(width - len, '0') + std::string(buf, len);
    }
    if (digits >= 2)
        std::snprintf(buf, sizeof buf, "%0*d", digits, n);
    else
        std::snprintf(buf, sizeof buf, "%d", n);
    return buf;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Forms 1 and 2 are numeric, 3 is the first three letters and 4 the full name. A month outside 1
// to 12 falls through to two digits, which keeps the index into kMonths within bounds.
std::string monthText(int month, int form) {
    if (form >= 3 && month >= 1 && month <= 12) {
        std::string m = kMonths[month - 1];
        return form == 3 ? m.substr(0, 3) : m;
    }
    return number(month, form == 1 ? 1 : 2);
}

// Form 1 gives two digits (2005 is "05"), form 2 the plain number, form 3 at least four digits.
// The sign is set before the padding in form 3, so -44 becomes "-0044".
std::string yearText(int year, int form) {
    if (form == 1) return number(std::abs(year) % 100, 2);
    if (form == 2) return std::to_string(year);
    return (year < 0 ? "-" : "") + number(std::abs(year), 4);
}

// Replaces %a, %b and %c, as named by the three letters passed in, in a single pass; inserted text
// is not scanned again. "%%" gives one percent sign, and a lone one at the end is kept.
std::string fill(const std::string& layout, char a, const std::string& ta, char b, const std::string& tb, char c,
                 const std::string& tc) {
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] != '%' || i + 1 >= layout.size()) {
            out.push_back(layout[i]);
            continue;
        }
        char k = layout[i + 1];
        if (k == a) out += ta;
        else if (k == b) out += tb;
        else if (k == c) out += tc;
        else if (k == '%') out += '%';
        else {
            // An unknown code keeps its percent sign, so "%x" comes out as "%x".
            out.push_back('%');
            continue;  // the next character stands for itself
        }
        ++i;
    }
    return out;
}

struct Named {
    std::string name;  // as given
    FormatSpec spec;
    bool builtIn = false;
};

}  // namespace

// The defaults are stored as names, not as copies of a specification, so adding a format again
// under a default's name changes how default values are shown.
struct Formats::Impl {
    std::map<std::string, Named> byKey;  // foldCase(name) ->
    std::string dateDefault, timeDefault, logicalDefault;
    bool decimalComma = false;

    const Named* find(const std::string& name) const {
        auto it = byKey.find(foldCase(name));
        return it == byKey.end() ? nullptr : &it->second;
    }
    // The specification must be well formed, since the parse result is used without a test; the
    // constructor passes only literals.
    void addBuiltIn(const std::string& name, const std::string& spec) {
        auto parsed = Formats::parse(spec);
        byKey[foldCase(name)] = Named{name, *parsed, true};
    }
    // Stores the name as it was spelled when added, not as the caller spells it now. On an unknown
    // name or a wrong kind the old default stays.
    bool setDefault(const std::string& name, FormatSpec::Kind kind, std::string& into) {
        const Named* n = find(name);
        if (!n || n->spec.kind != kind) return false;
        into = n->name;
        return true;
    }
};

Formats::Formats() : impl_(std::make_unique<Impl>()) {
    impl_->addBuiltIn("StdDate", "dd2m2y3o(%d.%m.%y)");
    impl_->addBuiltIn("StdTime", "th2m2s2o(%h:%m:%s)");
    impl_->addBuiltIn("StdLogical", "lt(\"True\"),lf(\"False\")");
    impl_->dateDefault = "StdDate";
    impl_->timeDefault = "StdTime";
    impl_->logicalDefault = "StdLogical";
}

// Defaulted here and not in the class, because destroying or moving the owned Impl needs its
// complete type.
Formats::~Formats() = default;
Formats::Formats(Formats&&) noexcept = default;
Formats& Formats::operator=(Formats&&) noexcept = default;

bool Formats::FormatExist(const std::string& name) const { return impl_->find(name) != nullptr; }

// Built-in formats cannot be replaced, but an added one can, by any name that folds to the same
// key. A specification that does not parse leaves the earlier format in place.
bool Formats::FormatAdd(const std::string& name, const std::string& spec) {
    if (trim(name).empty()) return false;
    const Named* old = impl_->find(name);
    if (old && old->builtIn) return false;
    auto parsed = parse(spec);
    if (!parsed) return false;
    impl_->byKey[foldCase(name)] = Named{name, *parsed, false};
    return true;
}

bool Formats::FormatSetDateDefault(const std::string& name) {
    return impl_->setDefault(name, FormatSpec::Kind::Date, impl_->dateDefault);
}
bool Formats::FormatSetTimeDefault(const std::string& name) {
    return impl_->setDefault(name, FormatSpec::Kind::Time, impl_->timeDefault);
}
bool Formats::FormatSetLogicalDefault(const std::string& name) {
    return impl_->setDefault(name, FormatSpec::Kind::Logical, impl_->logicalDefault);
}

std::string Formats::dateDefault() const { return impl_->dateDefault; }
std::string Formats::timeDefault() const { return impl_->timeDefault; }
std::string Formats::logicalDefault() const { return impl_->logicalDefault; }

// decimals counts only for Kind::Number, where a negative value asks for the plain text. The
// decimal comma is applied to that kind alone.
std::string Formats::StrVal(const Value& v, int decimals) const {
    const std::string* name = nullptr;
    switch (v.kind()) {
        case Value::Kind::Date: name = &impl_->dateDefault; break;
        case Value::Kind::Time: name = &impl_->timeDefault; break;
        case Value::Kind::Logical: name = &impl_->logicalDefault; break;
        case Value::Kind::Number: {
            std::string t = decimals >= 0 ? fixedText(v.asNumber(), decimals) : plainText(v);
            if (impl_->decimalComma)
                for (char& c : t)
                    if (c == '.') c = ',';
            return t;
        }
        default: return plainText(v);
    }
    if (auto s = format(*name, v)) return *s;
    // Still needed although setDefault checks the kind: a default format may later be added again
    // under its name with another kind, and then format() gives nothing.
    return plainText(v);
}

std::optional<FormatSpec> Formats::spec(const std::string& name) const {
    const Named* n = impl_->find(name);
    if (!n) return std::nullopt;
    return n->spec;
}

bool Formats::decimalComma() const { return impl_->decimalComma; }
void Formats::setDecimalComma(bool on) { impl_->decimalComma = on; }

std::optional<std::string> Formats::format(const std::string& name, const Value& v) const {
    const Named* n = impl_->find(name);
    if (!n) return std::nullopt;
    return apply(n->spec, v);
}

Result<FormatSpec> Formats::parse(const std::string& spec) {
    FormatSpec f;
    if (auto why = Parser(spec, f).run()) return fail(*why);
    return f;
}

// A blank value gives an empty text in a format of any kind, while a value of the wrong kind gives
// nullopt, so callers can tell the two apart.
std::optional<std::string> Formats::apply(const FormatSpec& f, const Value& v) {
    if (v.isBlank()) return std::string();
    switch (f.kind) {
        case FormatSpec::Kind::Date: {
            if (v.kind() != Value::Kind::Date) return std::nullopt;
            Date d = v.asDate();
            return fill(f.layout, 'd', number(d.day, f.day), 'm', monthText(d.month, f.month), 'y',
                        yearText(d.year, f.year));
        }
        case FormatSpec::Kind::Time: {
            if (v.kind() != Value::Kind::Time) return std::nullopt;
            TimeOfDay t = v.asTime();
            int h = t.hours;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (f.twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            std::string s = fill(f.layout, 'h', number(h, f.hours), 'm', number(t.minutes, f.minutes), 's',
                                 number(t.seconds, f.seconds));
            // The suffix follows the filled layout with nothing between, so a space must be part
            // of the text: with " pm" and "%h:%m", 13:05 can become "1:05 pm".
            if (f.twelveHour) s += t.hours < 12 ? f.morning : f.afternoon;
            return s;
        }
        case FormatSpec::Kind::Logical:
            if (!v.isLogical()) return std::nullopt;
            return v.asLogical() ? f.trueText : f.falseText;
    }
    return std::nullopt;
}

}  // namespace host
