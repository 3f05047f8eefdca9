#include "JSONPrinting.h"
#include "Corvella/gateway/RemoteOperations.h"
#include "Corvella/gateway/RemoteSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using corvella::gateway::JSONValue;
using corvella::gateway::LibraryError;
using corvella::gateway::RemoteOperations;
using corvella::gateway::RemoteOperationsFailure;

namespace {

// Records what reached it; "consent.key" needs the consent scope.
class RecordingSettings final : public corvella::gateway::RemoteSettings {
public:
    mutable QStringList calls;
    JSONValue listSettings() const override { return note("list"); }
    JSONValue describe(const QString& key) const override { return note("get " + key); }
    bool needsConsent(const QString& key) const override { return key == "consent.key"; }
    JSONValue set(const QString& key, const JSONValue& v) const override {
        return note("set " + key + "=" + QString::fromUtf8(v.compact()));
    }
    JSONValue listDictionary(const QString& d) const override { return note("dict " + d); }
    JSONValue addDictionaryEntry(const QString& d, const std::optional<JSONValue>& t, const QString& r) const override {
        return note("add " + d + " " + (t ? QString::fromUtf8(t->compact()) : "absent") + " " + r);
    }
    JSONValue updateDictionaryEntry(const QString& d, const QString& e, const std::optional<JSONValue>&,
                                    const std::optional<QString>& r) const override {
        return note("update " + d + " " + e + " " + r.value_or("absent"));
    }
    JSONValue removeDictionaryEntry(const QString& d, const QString& e) const override {
        return note("remove " + d + " " + e);
    }

private:
    JSONValue note(const QString& call) const {
        calls << call;
        return call;
    }
};

class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() {
        ops.library.root = tmp.path();
        ops.settings = &settings;
    }
    // The outcome as the relay hears it.
    QString run(const QString& name, const JSONValue& args, const QStringList& scopes = {}) {
        try {
            return QString::fromUtf8(testsupport::await(ops.perform(name, args, scopes)).compact());
        } catch (const LibraryError& e) {
            return e.message();
        } catch (const RemoteOperationsFailure&) {
            return "gateway_error";
        }
    }
    QTemporaryDir tmp;
    RecordingSettings settings;
    RemoteOperations ops;
};

TEST_F(DispatchTest, VocabularyAndWriteSet) {
    EXPECT_EQ(RemoteOperations::libraryOperations().size(), 38);
    EXPECT_EQ(RemoteOperations::allOperations().size(), 45);
    EXPECT_EQ(RemoteOperations::writeOperations().size(), 23);
    for (const char* read : {"export_note", "export_audio", "list_notes", "set_setting", "add_dictionary_entry"})
        EXPECT_FALSE(RemoteOperations::writeOperations().contains(read)) << read;
    for (const char* write : {"transcribe", "purge_note", "set_client", "create_task"})
        EXPECT_TRUE(RemoteOperations::writeOperations().contains(write)) << write;
}

TEST_F(DispatchTest, RefusalsAndArgumentFailures) {
    const std::tuple<const char*, JSONValue, const char*> cases[] = {
        {"list_notes", JSONValue::array({}), "unsupported_operation"},
        {"list_notes", "x", "unsupported_operation"},
        {"list_notes", JSONValue(), "unsupported_operation"},
        {"drop_tables", JSONValue::object({}), "unsupported_operation"},
        {"drop_tables", 1, "unsupported_operation"},
        {"list_notes", JSONValue::object({{"limit", "abc"}}), "gateway_error"},
        {"list_notes", JSONValue::object({{"limit", nullptr}}), "gateway_error"},
        {"list_notes", JSONValue::object({{"limit", 0}}), "[]"},
        {"get_note", JSONValue::object({{"note_id", ""}}), "note_id is required."},
        {"get_note", JSONValue::object({{"note_id", nullptr}}), "note_id is required."},
        {"get_note", JSONValue::object({{"note_id", " "}}), "No note  ."},
        {"update_task", JSONValue::object({{"title", JSONValue::array({})}}), "gateway_error"},
        {"update_task", JSONValue::object({{"title", "x"}}), "task_id is required."},
        {"set_setting", JSONValue::object({}), "value is required."},
        {"list_settings", JSONValue::object({{"dictionary", JSONValue::array({})}}), "gateway_error"},
        {"transcribe", JSONValue::object({}), "library_audio_required"},
    };
    for (const auto& [name, args, outcome] : cases)
        EXPECT_EQ(run(name, args), QString::fromUtf8(outcome)) << name << " " << args.compact().toStdString();
}

TEST_F(DispatchTest, ConsentScopeGuardsMarkedSettingsOnly) {
    const auto set = [](const char* key) { return JSONValue::object({{"key", key}, {"value", nullptr}}); };
    EXPECT_EQ(run("set_setting", set("consent.key")), "consent_scope_required");
    EXPECT_EQ(run("set_setting", set("consent.key"), {"readSettings", "writeSettings"}), "consent_scope_required");
    EXPECT_EQ(run("set_setting", set("consent.key"), {"a", "writeConsentSettings", "b"}), "\"set consent.key=null\"");
    EXPECT_EQ(run("set_setting", set("plain.key")), "\"set plain.key=null\"");
    EXPECT_EQ(settings.calls.size(), 2);
}

TEST_F(DispatchTest, WordListNameAndArguments) {
    EXPECT_EQ(run("list_dictionary", JSONValue::object({})), "\"dict custom\"");
    EXPECT_EQ(run("list_dictionary", JSONValue::object({{"dictionary", nullptr}})), "\"dict \"");
    EXPECT_EQ(run("add_dictionary_entry", JSONValue::object({{"dictionary", "learned"}, {"triggers", "a"}})),
              "\"add learned \\\"a\\\" \"");
    EXPECT_EQ(run("update_dictionary_entry", JSONValue::object({{"entry_id", "E"}})), "\"update custom E absent\"");
}

}  // namespace
