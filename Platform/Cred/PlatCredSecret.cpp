// PlatCredSecret.cpp: the credential store on the desktop's secret service, through libsecret: one item
// per target, its user name an attribute, its blob the secret.
#include "Platform/Cred/PlatCred.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libsecret/secret.h>
#include <sys/stat.h>

namespace {

constexpr unsigned NAME_BYTES = 3 * PLAT_CRED_USER_CHARS;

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
void LogFailure(const char* what, GError* error) {
    LOG_ONCE(LOG_ERROR, "PlatCred: %s failed (%s); the login is not kept", what,
             error ? error->message : "no answer");
    if (error) g_error_free(error);
}

class CPlatCredSecret final : public CPlatCredStore {
public:
    bool Available() override {
        if (!HasSessionBus()) return false;
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) {
            LogFailure("connecting to the secret service", error);
            return false;
        }
        g_object_unref(service);
        return true;
    }

    bool Read(const wchar* target, wchar* user, unsigned userChars, uint8_t* blob, unsigned blobMax,
              unsigned* blobBytes) override {
        *blobBytes = 0;
        if (userChars) user[0] = 0;
        if (!HasSessionBus()) return false;
        char name[NAME_BYTES];
        StrToUtf8(name, target, sizeof(name));
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, (gpointer) "target", name);
        GError* error = nullptr;
        GList* items = secret_service_search_sync(
            nullptr, Schema(), attributes,
            (SecretSearchFlags)(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK), nullptr, &error);
        g_hash_table_unref(attributes);
        if (error) {
            LogFailure("reading the login", error);
            return false;
        }
        bool found = false;
        if (items) {
            SecretItem* item = (SecretItem*)items->data;
            SecretValue* value = secret_item_get_secret(item);
            gsize length = 0;
            const gchar* bytes = value ? secret_value_get(value, &length) : nullptr;
            if (bytes && length <= blobMax) {
                if (length) MemCopy(blob, bytes, (unsigned)length);
                *blobBytes = (unsigned)length;
                found = true;
                GHashTable* itemAttributes = secret_item_get_attributes(item);
                const char* userName = (const char*)g_hash_table_lookup(itemAttributes, "user");
                if (userName && userChars && StrFromUtf8(user, userName, userChars) < 0) user[0] = 0;
                g_hash_table_unref(itemAttributes);
            }
            if (value) secret_value_unref(value);
        }
        g_list_free_full(items, g_object_unref);
        return found;
    }

    bool Write(const wchar* target, const wchar* user, const uint8_t* blob, unsigned blobBytes) override {
        if (blobBytes > PLAT_CRED_MAX_BLOB || !HasSessionBus()) return false;
        char name[NAME_BYTES], userName[NAME_BYTES];
        StrToUtf8(name, target, sizeof(name));
        StrToUtf8(userName, user, sizeof(userName));
        GError* error = nullptr;
        // One login per target: the old one goes first, whatever its user name.
        secret_password_clear_sync(Schema(), nullptr, &error, "target", name, nullptr);
        if (error) {
            LogFailure("replacing the login", error);
            return false;
        }
        SecretValue* value = secret_value_new((const gchar*)blob, blobBytes, "application/octet-stream");
        gboolean stored =
            secret_password_store_binary_sync(Schema(), SECRET_COLLECTION_DEFAULT, name, value, nullptr,
                                              &error, "target", name, "user", userName, nullptr);
        secret_value_unref(value);
        if (!stored)
            LogFailure("storing the login", error);
        else if (error)
            g_error_free(error);
        return stored;
    }

    bool Delete(const wchar* target) override {
        if (!HasSessionBus()) return false;
        char name[NAME_BYTES];
        StrToUtf8(name, target, sizeof(name));
        GError* error = nullptr;
        gboolean removed = secret_password_clear_sync(Schema(), nullptr, &error, "target", name, nullptr);
        if (error) {
            LogFailure("removing the login", error);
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
