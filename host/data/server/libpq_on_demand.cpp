// libpq, loaded the first time a server is asked for. Linking it outright
// brings its whole tree (Kerberos, LDAP, TLS) into every start, some 10 ms
// before main(), though most runs never reach a server. These are the libpq
// calls the server link makes, each forwarding to the library once opened; a
// call not listed here fails the link ("undefined reference to PQ..."): add
// it below with what libpq gives when it cannot connect.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>

namespace {

constexpr const char* kLibrary = "libpq.so.5";

struct Library {
    void* handle = nullptr;
    std::string why;  // when it could not be opened
};

const Library& library() {
    static const Library lib = [] {
        Library l;
        l.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            const char* e = dlerror();
            l.why = std::string(kLibrary) + " cannot be loaded: " + (e ? e : "not found");
        }
        return l;
    }();
    return lib;
}

// The entry `name` of the library, or null when the library or the entry
// is not there.
template <typename F>
F* entry(const char* name) {
    const Library& lib = library();
    return lib.handle ? reinterpret_cast<F*>(dlsym(lib.handle, name)) : nullptr;
}

// What the error messages give when the library cannot be opened.
char* notLoaded() { return const_cast<char*>(library().why.c_str()); }

}  // namespace

// Each call resolves its entry once; without the library it gives what libpq
// gives for a connection that could not be made.
#define ZORBEL_PQ_CALL(result, name, params, args, without)          \
    extern "C" result name params {                                  \
        static auto* const f = entry<decltype(name)>(#name);         \
        if (!f) return without;                                      \
        return f args;                                               \
    }

ZORBEL_PQ_CALL(PGconn*, PQconnectdbParams, (const char* const* keywords, const char* const* values, int expand),
               (keywords, values, expand), nullptr)
ZORBEL_PQ_CALL(ConnStatusType, PQstatus, (const PGconn* conn), (conn), CONNECTION_BAD)
ZORBEL_PQ_CALL(char*, PQerrorMessage, (const PGconn* conn), (conn), notLoaded())
ZORBEL_PQ_CALL(int, PQsetClientEncoding, (PGconn * conn, const char* encoding), (conn, encoding), -1)
ZORBEL_PQ_CALL(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query), nullptr)
ZORBEL_PQ_CALL(int, PQsendQuery, (PGconn * conn, const char* query), (conn, query), 0)
ZORBEL_PQ_CALL(int, PQsendQueryParams,
               (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,
                const int* paramLengths, const int* paramFormats, int resultFormat),
               (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat), 0)
ZORBEL_PQ_CALL(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn), PQTRANS_UNKNOWN)
ZORBEL_PQ_CALL(int, PQsetSingleRowMode, (PGconn * conn), (conn), 0)
ZORBEL_PQ_CALL(int, PQisBusy, (PGconn * conn), (conn), 0)
ZORBEL_PQ_CALL(int, PQconsumeInput, (PGconn * conn), (conn), 0)
ZORBEL_PQ_CALL(PGresult*, PQgetResult, (PGconn * conn), (conn), nullptr)
ZORBEL_PQ_CALL(int, PQsocket, (const PGconn* conn), (conn), -1)
ZORBEL_PQ_CALL(PGcancel*, PQgetCancel, (PGconn * conn), (conn), nullptr)
ZORBEL_PQ_CALL(int, PQcancel, (PGcancel * cancel, char* errbuf, int errbufsize), (cancel, errbuf, errbufsize), 0)
ZORBEL_PQ_CALL(ExecStatusType, PQresultStatus, (const PGresult* res), (res), PGRES_FATAL_ERROR)
ZORBEL_PQ_CALL(char*, PQresultErrorMessage, (const PGresult* res), (res), notLoaded())
ZORBEL_PQ_CALL(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode), nullptr)
ZORBEL_PQ_CALL(int, PQntuples, (const PGresult* res), (res), 0)
ZORBEL_PQ_CALL(int, PQnfields, (const PGresult* res), (res), 0)
ZORBEL_PQ_CALL(int, PQgetisnull, (const PGresult* res, int row, int column), (res, row, column), 1)
ZORBEL_PQ_CALL(char*, PQgetvalue, (const PGresult* res, int row, int column), (res, row, column), nullptr)
ZORBEL_PQ_CALL(int, PQgetlength, (const PGresult* res, int row, int column), (res, row, column), 0)
ZORBEL_PQ_CALL(char*, PQcmdTuples, (PGresult * res), (res), const_cast<char*>(""))
ZORBEL_PQ_CALL(char*, PQescapeIdentifier, (PGconn * conn, const char* str, size_t len), (conn, str, len), nullptr)
ZORBEL_PQ_CALL(char*, PQescapeLiteral, (PGconn * conn, const char* str, size_t len), (conn, str, len), nullptr)

// The calls that give nothing back: without the library there is nothing
// they could have been given.
#define ZORBEL_PQ_VOID_CALL(name, params, args)                      \
    extern "C" void name params {                                    \
        static auto* const f = entry<decltype(name)>(#name);         \
        if (f) f args;                                               \
    }

ZORBEL_PQ_VOID_CALL(PQfinish, (PGconn * conn), (conn))
ZORBEL_PQ_VOID_CALL(PQreset, (PGconn * conn), (conn))
ZORBEL_PQ_VOID_CALL(PQclear, (PGresult * res), (res))
ZORBEL_PQ_VOID_CALL(PQfreemem, (void* ptr), (ptr))
ZORBEL_PQ_VOID_CALL(PQfreeCancel, (PGcancel * cancel), (cancel))
