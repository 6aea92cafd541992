// PlatCredSecret.cpp: the credential store on the desktop's secret service, through libsecret: one item
// per target, its user name an attribute, its blob the secret.
#include "Platform/Cred/PlatCred.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/Library/PlatLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libsecret/secret.h>
#include <sys/stat.h>

namespace {

constexpr unsigned NAME_BYTES = 3 * PLAT_CRED_USER_CHARS;

// libsecret's entry points and the GLib ones used with them (found through libsecret's own dependencies).
// The program does not link libsecret: the library, with the many it brings, is loaded at the first use of
// the store, so that a run that never keeps a login never loads it.
// clang-format off
#define PLAT_CRED_SECRET_ENTRIES(X)                                                                          \
    X(secret_service_get_sync) X(secret_service_search_sync) X(secret_item_get_secret)                       \
    X(secret_item_get_attributes) X(secret_value_get) X(secret_value_new) X(secret_value_unref)              \
    X(secret_password_clear_sync) X(secret_password_store_binary_sync) X(g_error_free) X(g_object_unref)     \
    X(g_hash_table_new) X(g_hash_table_insert) X(g_hash_table_lookup) X(g_hash_table_unref) X(g_str_hash)    \
    X(g_str_equal) X(g_list_free_full)
// clang-format on

struct PlatCredSecretApi {
#define PLAT_CRED_SECRET_MEMBER(name) decltype(&::name) name;
    PLAT_CRED_SECRET_ENTRIES(PLAT_CRED_SECRET_MEMBER)
#undef PLAT_CRED_SECRET_MEMBER
};

// Why a bare system name: the loader then searches only the system's library paths, never the program's
// folder.
constexpr const char* PLAT_CRED_SECRET_LIBRARY = "libsecret-1.so.0";

PlatCredSecretApi s_secretApi;

const PlatCredSecretApi* PlatCredSecretBind() {
    const bool bound = PlatLibraryBind(PLAT_CRED_SECRET_LIBRARY, "PlatCred", "no login is kept",
                                       [](PlatLibrary* library, const char** missing) {
#define PLAT_CRED_SECRET_RESOLVE(name) PlatLibraryResolve(library, #name, &s_secretApi.name, missing)&&
                                           return PLAT_CRED_SECRET_ENTRIES(PLAT_CRED_SECRET_RESOLVE) true;
#undef PLAT_CRED_SECRET_RESOLVE
                                       });
    return bound ? &s_secretApi : nullptr;
}

// The entry points, loaded once (any thread); null, logged, without the library: then there is no store.
const PlatCredSecretApi* PlatCredSecretLoad() {
    static const PlatCredSecretApi* const s_loaded = PlatCredSecretBind();
    return s_loaded;
}

const SecretSchema* Schema() {
    static const SecretSchema s_schema = {
        "Tarnholm.GenericCredential",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &s_schema;
}

// Why: without a session bus the library would try to start one, which can hang or spawn programs; no bus
// simply means no store.
bool HasSessionBus() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && address[0]) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    char path[1024];
    if ((unsigned)snprintf(path, sizeof(path), "%s/bus", runtime) >= sizeof(path)) return false;
    struct stat info;
    return stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The service's own words on a failure; they never hold a secret.
void LogFailure(const PlatCredSecretApi* api, const char* what, GError* error) {
    LOG_ONCE(LOG_ERROR, "PlatCred: %s failed (%s); the login is not kept", what,
             error ? error->message : "no answer");
    if (error) api->g_error_free(error);
}

class CPlatCredSecret final : public CPlatCredStore {
public:
    bool Available() override {
        const PlatCredSecretApi* api = HasSessionBus() ? PlatCredSecretLoad() : nullptr;
        if (!api) return false;
        GError* error = nullptr;
        SecretService* service = api->secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) {
            LogFailure(api, "connecting to the secret service", error);
            return false;
        }
        api->g_object_unref(service);
        return true;
    }

    bool Read(const wchar* target, wchar* user, unsigned userChars, uint8_t* blob, unsigned blobMax,
              unsigned* blobBytes) override {
        *blobBytes = 0;
        if (userChars) user[0] = 0;
        const PlatCredSecretApi* api = HasSessionBus() ? PlatCredSecretLoad() : nullptr;
        if (!api) return false;
        char name[NAME_BYTES];
        StrToUtf8(name, target, sizeof(name));
        GHashTable* attributes = api->g_hash_table_new(api->g_str_hash, api->g_str_equal);
        api->g_hash_table_insert(attributes, (gpointer) "target", name);
        GError* error = nullptr;
        GList* items = api->secret_service_search_sync(
            nullptr, Schema(), attributes,
            (SecretSearchFlags)(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK), nullptr, &error);
        api->g_hash_table_unref(attributes);
        if (error) {
            LogFailure(api, "reading the login", error);
            return false;
        }
        bool found = false;
        if (items) {
            SecretItem* item = (SecretItem*)items->data;
            SecretValue* value = api->secret_item_get_secret(item);
            gsize length = 0;
            const gchar* bytes = value ? api->secret_value_get(value, &length) : nullptr;
            if (bytes && length <= blobMax) {
                if (length) MemCopy(blob, bytes, (unsigned)length);
                *blobBytes = (unsigned)length;
                found = true;
                GHashTable* itemAttributes = api->secret_item_get_attributes(item);
                const char* userName = (const char*)api->g_hash_table_lookup(itemAttributes, "user");
                if (userName && userChars && StrFromUtf8(user, userName, userChars) < 0) user[0] = 0;
                api->g_hash_table_unref(itemAttributes);
            }
            if (value) api->secret_value_unref(value);
        }
        api->g_list_free_full(items, api->g_object_unref);
        return found;
    }

    bool Write(const wchar* target, const wchar* user, const uint8_t* blob, unsigned blobBytes) override {
        if (blobBytes > PLAT_CRED_MAX_BLOB || !HasSessionBus()) return false;
        const PlatCredSecretApi* api = PlatCredSecretLoad();
        if (!api) return false;
        char name[NAME_BYTES], userName[NAME_BYTES];
        StrToUtf8(name, target, sizeof(name));
        StrToUtf8(userName, user, sizeof(userName));
        GError* error = nullptr;
        // One login per target: the old one goes first, whatever its user name.
        api->secret_password_clear_sync(Schema(), nullptr, &error, "target", name, nullptr);
        if (error) {
            LogFailure(api, "replacing the login", error);
            return false;
        }
        SecretValue* value = api->secret_value_new((const gchar*)blob, blobBytes, "application/octet-stream");
        gboolean stored =
            api->secret_password_store_binary_sync(Schema(), SECRET_COLLECTION_DEFAULT, name, value, nullptr,
                                                   &error, "target", name, "user", userName, nullptr);
        api->secret_value_unref(value);
        if (!stored)
            LogFailure(api, "storing the login", error);
        else if (error)
            api->g_error_free(error);
        return stored;
    }

    bool Delete(const wchar* target) override {
        const PlatCredSecretApi* api = HasSessionBus() ? PlatCredSecretLoad() : nullptr;
        if (!api) return false;
        char name[NAME_BYTES];
        StrToUtf8(name, target, sizeof(name));
        GError* error = nullptr;
        gboolean removed =
            api->secret_password_clear_sync(Schema(), nullptr, &error, "target", name, nullptr);
        if (error) {
            LogFailure(api, "removing the login", error);
            return false;
        }
        return removed;
    }
};

} // namespace

CPlatCredStore* PlatCredSystemStore() {
    static CPlatCredSecret s_store;
    return &s_store;
}
