// The pattern functions of the sandbox's string library on the host's own
// matcher: a backtracking matcher of Lua's pattern syntax whose every step
// counts; each kCheckEvery steps it asks the play's budget whether the time
// ran out or the user stopped, and ends the script if so. The matcher holds
// no C++ objects, so its errors may be raised from anywhere inside it.
#include "host/script/pattern_functions.h"

#include <cctype>
#include <cstddef>
#include <cstring>

#include "host/script/play_context.h"

namespace host::script {

namespace {

constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;           // nested matching calls, as Lua's own limit
constexpr unsigned kCheckEvery = 1u << 14;  // steps between two looks at the budget
constexpr std::ptrdiff_t kUnfinished = -1;
constexpr std::ptrdiff_t kPosition = -2;
constexpr char kEscape = '%';
const char* const kSpecials = "^$*+?.([%-";

struct Matcher {
    lua_State* L;
    PlayContext* play;
    const char* srcInit;
    const char* srcEnd;
    const char* patEnd;
    int depth;
    int level;
    unsigned steps;
    struct {
        const char* init;
        std::ptrdiff_t len;
    } capture[kMaxCaptures];
};

void step(Matcher& m) {
    if (++m.steps % kCheckEvery) return;
    if (m.play->mustStop()) luaL_error(m.L, "%s", m.play->budget.stopReason.c_str());
}

int captureToClose(Matcher& m) {
    for (int level = m.level - 1; level >= 0; --level)
        if (m.capture[level].len == kUnfinished) return level;
    return luaL_error(m.L, "invalid pattern capture");
}

int checkCapture(Matcher& m, int l) {
    l -= '1';
    if (l < 0 || l >= m.level || m.capture[l].len == kUnfinished)
        return luaL_error(m.L, "invalid capture index %%%d", l + 1);
    return l;
}

const char* classEnd(Matcher& m, const char* p) {
    if (*p++ == kEscape) {
        if (p == m.patEnd) luaL_error(m.L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (p[-1] == '[') {
        if (*p == '^') ++p;
        do {  // look for a ']'
            if (p == m.patEnd) luaL_error(m.L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < m.patEnd) ++p;  // skip escapes (e.g. '%]')
        } while (*p != ']');
        return p + 1;
    }
    return p;
}

bool matchClass(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
        case 'a': res = std::isalpha(c); break;
        case 'c': res = std::iscntrl(c); break;
        case 'd': res = std::isdigit(c); break;
        case 'g': res = std::isgraph(c); break;
        case 'l': res = std::islower(c); break;
        case 'p': res = std::ispunct(c); break;
        case 's': res = std::isspace(c); break;
        case 'u': res = std::isupper(c); break;
        case 'w': res = std::isalnum(c); break;
        case 'x': res = std::isxdigit(c); break;
        default: return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// `p` at the '[' of a set, `ec` at its ']'.
bool matchSet(int c, const char* p, const char* ec) {
    bool in = true;
    if (*(p + 1) == '^') {
        in = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            ++p;
            if (matchClass(c, static_cast<unsigned char>(*p))) return in;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return in;
        } else if (static_cast<unsigned char>(*p) == c) {
            return in;
        }
    }
    return !in;
}

bool singleMatch(Matcher& m, const char* s, const char* p, const char* ep) {
    if (s >= m.srcEnd) return false;
    int c = static_cast<unsigned char>(*s);
    switch (*p) {
        case '.': return true;
        case kEscape: return matchClass(c, static_cast<unsigned char>(*(p + 1)));
        case '[': return matchSet(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* match(Matcher& m, const char* s, const char* p);

const char* matchBalance(Matcher& m, const char* s, const char* p) {
    if (p >= m.patEnd - 1) luaL_error(m.L, "malformed pattern (missing arguments to '%%b')");
    if (*s != *p) return nullptr;
    int b = *p, e = *(p + 1), cont = 1;
    while (++s < m.srcEnd) {
        step(m);
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            ++cont;
        }
    }
    return nullptr;
}

const char* maxExpand(Matcher& m, const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0;
    while (singleMatch(m, s + i, p, ep)) ++i, step(m);
    while (i >= 0) {  // try with the most repetitions, then fewer
        const char* res = match(m, s + i, ep + 1);
        if (res) return res;
        --i;
    }
    return nullptr;
}

const char* minExpand(Matcher& m, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = match(m, s, ep + 1);
        if (res) return res;
        if (!singleMatch(m, s, p, ep)) return nullptr;
        ++s;
    }
}

const char* startCapture(Matcher& m, const char* s, const char* p, std::ptrdiff_t what) {
    if (m.level >= kMaxCaptures) luaL_error(m.L, "too many captures");
    m.capture[m.level].init = s;
    m.capture[m.level].len = what;
    ++m.level;
    const char* res = match(m, s, p);
    if (!res) --m.level;  // undo the capture
    return res;
}

const char* endCapture(Matcher& m, const char* s, const char* p) {
    int l = captureToClose(m);
    m.capture[l].len = s - m.capture[l].init;
    const char* res = match(m, s, p);
    if (!res) m.capture[l].len = kUnfinished;
    return res;
}

const char* matchCapture(Matcher& m, const char* s, int l) {
    l = checkCapture(m, l);
    auto len = static_cast<std::size_t>(m.capture[l].len);
    if (static_cast<std::size_t>(m.srcEnd - s) >= len && std::memcmp(m.capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

const char* match(Matcher& m, const char* s, const char* p) {
    if (m.depth-- == 0) luaL_error(m.L, "pattern too complex");
    for (;;) {
        step(m);
        if (p == m.patEnd) break;
        switch (*p) {
            case '(':
                s = *(p + 1) == ')' ? startCapture(m, s, p + 2, kPosition) : startCapture(m, s, p + 1, kUnfinished);
                goto done;
            case ')':
                s = endCapture(m, s, p + 1);
                goto done;
            case '$':
                if (p + 1 != m.patEnd) goto single;  // '$' is a plain character but at the end
                s = s == m.srcEnd ? s : nullptr;
                goto done;
            case kEscape:
                switch (*(p + 1)) {
                    case 'b':
                        s = matchBalance(m, s, p + 2);
                        if (s) {
                            p += 4;
                            continue;
                        }
                        goto done;
                    case 'f': {
                        p += 2;
                        if (*p != '[') luaL_error(m.L, "missing '[' after '%%f' in pattern");
                        const char* ep = classEnd(m, p);
                        int previous = s == m.srcInit ? '\0' : static_cast<unsigned char>(*(s - 1));
                        int current = s < m.srcEnd ? static_cast<unsigned char>(*s) : '\0';
                        if (!matchSet(previous, p, ep - 1) && matchSet(current, p, ep - 1)) {
                            p = ep;
                            continue;
                        }
                        s = nullptr;
                        goto done;
                    }
                    case '0': case '1': case '2': case '3': case '4':
                    case '5': case '6': case '7': case '8': case '9':
                        s = matchCapture(m, s, static_cast<unsigned char>(*(p + 1)));
                        if (s) {
                            p += 2;
                            continue;
                        }
                        goto done;
                    default:
                        goto single;
                }
            default:
            single: {
                const char* ep = classEnd(m, p);
                if (!singleMatch(m, s, p, ep)) {
                    if (*ep == '*' || *ep == '?' || *ep == '-') {  // accept no match
                        p = ep + 1;
                        continue;
                    }
                    s = nullptr;
                } else {
                    switch (*ep) {
                        case '?': {
                            const char* res = match(m, s + 1, ep + 1);
                            if (res) {
                                s = res;
                            } else {
                                p = ep + 1;
                                continue;
                            }
                            break;
                        }
                        case '+': s = maxExpand(m, s + 1, p, ep); break;
                        case '*': s = maxExpand(m, s, p, ep); break;
                        case '-': s = minExpand(m, s, p, ep); break;
                        default:
                            ++s;
                            p = ep;
                            continue;
                    }
                }
                goto done;
            }
        }
    }
done:
    ++m.depth;
    return s;
}

// ---- the results

// Pushes capture `i` (the whole match `s`..`e` when there are none).
void pushCapture(Matcher& m, int i, const char* s, const char* e) {
    if (i >= m.level) {
        if (i != 0) luaL_error(m.L, "invalid capture index %%%d", i + 1);
        lua_pushlstring(m.L, s, static_cast<std::size_t>(e - s));
        return;
    }
    std::ptrdiff_t len = m.capture[i].len;
    if (len == kUnfinished) luaL_error(m.L, "unfinished capture");
    if (len == kPosition)
        lua_pushinteger(m.L, (m.capture[i].init - m.srcInit) + 1);
    else
        lua_pushlstring(m.L, m.capture[i].init, static_cast<std::size_t>(len));
}

int pushCaptures(Matcher& m, const char* s, const char* e, bool wholeIfNone) {
    int n = m.level == 0 && wholeIfNone ? 1 : m.level;
    luaL_checkstack(m.L, n, "too many captures");
    for (int i = 0; i < n; ++i) pushCapture(m, i, s, e);
    return n;
}

void prepare(Matcher& m, lua_State* L, const char* s, std::size_t ls, const char* p, std::size_t lp) {
    m.L = L;
    m.play = &PlayContext::of(L);
    m.srcInit = s;
    m.srcEnd = s + ls;
    m.patEnd = p + lp;
    m.steps = 0;
}

void restart(Matcher& m) {
    m.level = 0;
    m.depth = kMaxDepth;
}

// A 1-based start position, negative counting from the end, as Lua's own.
std::size_t startAt(lua_Integer pos, std::size_t len) {
    if (pos > 0) return static_cast<std::size_t>(pos);
    if (pos == 0) return 1;
    if (pos < -static_cast<lua_Integer>(len)) return 1;
    return len + static_cast<std::size_t>(pos) + 1;
}

bool noSpecials(const char* p, std::size_t l) {
    std::size_t upto = 0;
    do {
        if (std::strpbrk(p + upto, kSpecials)) return false;
        upto += std::strlen(p + upto) + 1;  // a pattern may hold zeros
    } while (upto <= l);
    return true;
}

const char* findPlain(Matcher& m, const char* s, std::size_t l1, const char* p, std::size_t l2) {
    if (l2 == 0) return s;
    if (l2 > l1) return nullptr;
    const char* last = s + (l1 - l2);
    for (; s <= last; ++s) {
        step(m);
        if (*s == *p && std::memcmp(s, p, l2) == 0) return s;
    }
    return nullptr;
}

int findOrMatch(lua_State* L, bool find) {
    std::size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    std::size_t init = startAt(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) return lua_pushnil(L), 1;
    Matcher m;
    prepare(m, L, s, ls, p, lp);
    if (find && (lua_toboolean(L, 4) || noSpecials(p, lp))) {
        const char* at = findPlain(m, s + init, ls - init, p, lp);
        if (!at) return lua_pushnil(L), 1;
        lua_pushinteger(L, (at - s) + 1);
        lua_pushinteger(L, static_cast<lua_Integer>((at - s) + lp));
        return 2;
    }
    bool anchor = *p == '^';
    if (anchor) ++p, --lp;
    m.patEnd = p + lp;
    const char* s1 = s + init;
    do {
        restart(m);
        if (const char* e = match(m, s1, p)) {
            if (!find) return pushCaptures(m, s1, e, true);
            lua_pushinteger(L, (s1 - s) + 1);
            lua_pushinteger(L, e - s);
            return pushCaptures(m, nullptr, nullptr, false) + 2;
        }
    } while (s1++ < m.srcEnd && !anchor);
    lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L) { return findOrMatch(L, true); }
int strMatch(lua_State* L) { return findOrMatch(L, false); }

// ---- gmatch: upvalues the text, the pattern, the next start, the end of the last match

int gmatchStep(lua_State* L) {
    std::size_t ls, lp;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    auto from = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3)));
    lua_Integer last = lua_tointeger(L, lua_upvalueindex(4));  // -1: none yet
    Matcher m;
    prepare(m, L, s, ls, p, lp);
    for (const char* src = s + from; src <= m.srcEnd; ++src) {
        restart(m);
        const char* e = match(m, src, p);
        if (e && e - s != last) {
            lua_pushinteger(L, e - s);
            lua_copy(L, -1, lua_upvalueindex(3));
            lua_copy(L, -1, lua_upvalueindex(4));
            lua_pop(L, 1);
            return pushCaptures(m, src, e, true);
        }
    }
    return 0;
}

int strGmatch(lua_State* L) {
    std::size_t ls;
    luaL_checklstring(L, 1, &ls);
    luaL_checkstring(L, 2);
    std::size_t init = startAt(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) init = ls + 1;  // no matches
    lua_settop(L, 2);
    lua_pushinteger(L, static_cast<lua_Integer>(init));
    lua_pushinteger(L, -1);
    lua_pushcclosure(L, gmatchStep, 4);
    return 1;
}

// ---- gsub

void addText(Matcher& m, luaL_Buffer* b, const char* s, const char* e) {
    std::size_t l;
    lua_State* L = m.L;
    const char* news = lua_tolstring(L, 3, &l);
    const char* p;
    while ((p = static_cast<const char*>(std::memchr(news, kEscape, l))) != nullptr) {
        luaL_addlstring(b, news, static_cast<std::size_t>(p - news));
        ++p;
        if (*p == kEscape) {
            luaL_addchar(b, *p);
        } else if (*p == '0') {
            luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            pushCapture(m, *p - '1', s, e);
            luaL_tolstring(L, -1, nullptr);
            lua_remove(L, -2);
            luaL_addvalue(b);
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
        }
        l -= static_cast<std::size_t>(p + 1 - news);
        news = p + 1;
    }
    luaL_addlstring(b, news, l);
}

// Adds the replacement of the match `s`..`e`; false when the original was kept.
bool addValue(Matcher& m, luaL_Buffer* b, const char* s, const char* e, int tr) {
    lua_State* L = m.L;
    switch (tr) {
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            int n = pushCaptures(m, s, e, true);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            pushCapture(m, 0, s, e);
            lua_gettable(L, 3);
            break;
        default:
            addText(m, b, s, e);
            return true;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
    return true;
}

int strGsub(lua_State* L) {
    std::size_t srcl, lp;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastmatch = nullptr;
    int tr = lua_type(L, 3);
    lua_Integer maxN = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                     "string/function/table");
    bool anchor = *p == '^';
    if (anchor) ++p, --lp;
    Matcher m;
    prepare(m, L, src, srcl, p, lp);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    lua_Integer n = 0;
    bool changed = false;
    while (n < maxN) {
        restart(m);
        const char* e = match(m, src, p);
        if (e && e != lastmatch) {
            ++n;
            changed = addValue(m, &b, src, e, tr) || changed;
            src = lastmatch = e;
        } else if (src < m.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor) break;
    }
    if (!changed) {
        lua_pushvalue(L, 1);
    } else {
        luaL_addlstring(&b, src, static_cast<std::size_t>(m.srcEnd - src));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

void replacePatternFunctions(lua_State* L) {
    const luaL_Reg functions[] = {
        {"find", strFind}, {"match", strMatch}, {"gmatch", strGmatch}, {"gsub", strGsub}, {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
}

}  // namespace host::script
