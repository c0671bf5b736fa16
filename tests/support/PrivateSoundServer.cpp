/*
 * Drives the sound server through a harness process, with one line out and one JSON line back for
 * each command. The constructor first reads a setup line and applies its environment to the test
 * process, so it must run before anything that connects using those variables. The other methods
 * build on Command, which turns a failed exchange into an empty optional.
 */
#include "tests/support/PrivateSoundServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TPrivateSoundServer::TPrivateSoundServer(TKind K)
    : Kind(K), harness("vqtest.pulse_server",
                       {"serve", "--kind", K == PipeWire ? "pipewire" : "pulseaudio"}) {
    // {"dir": ..., "env": {NAME: VALUE}, "unset": [NAME]}
    const QJsonObject setup =
        QJsonDocument::fromJson(QByteArray::fromStdString(harness.ReadLine())).object();
    dir = setup["dir"].toString().toStdString();
    // Unsetting comes first, so a name in both lists ends up set.
    for (const QJsonValue& name : setup["unset"].toArray()) qunsetenv(qPrintable(name.toString()));
    const QJsonObject env = setup["env"].toObject();
    for (auto it = env.begin(); it != env.end(); ++it)
        qputenv(qPrintable(it.key()), it.value().toString().toUtf8());
}

std::optional<std::string>
TPrivateSoundServer::Command(const std::vector<std::string>& Words) const {
    std::string line;
    // Tabs separate the words, so a word may contain spaces, as "module-null-sink sink_name=a"
    // does, but no tab or line break.
    for (const std::string& w : Words) line += (line.empty() ? "" : "\t") + w;
    if (!harness.WriteLine(line)) return std::nullopt;
    // {"ok": true|false, "out": text}
    const QJsonObject reply =
        QJsonDocument::fromJson(QByteArray::fromStdString(harness.ReadLine())).object();
    // An unreadable reply parses to an empty object, whose missing "ok" counts as false.
    if (!reply["ok"].toBool()) return std::nullopt;
    return reply["out"].toString().toStdString();
}

std::string TPrivateSoundServer::Path(const std::string& Name) const {
    return dir + "/" + Name;
}

bool TPrivateSoundServer::Start(const std::vector<std::string>& Modules) {
    std::vector<std::string> words{"start"};
    words.insert(words.end(), Modules.begin(), Modules.end());
    return Command(words).has_value();
}

void TPrivateSoundServer::Stop() {
    Command({"stop"});
}

void TPrivateSoundServer::RestartSessionManager() {
    Command({"restart-session-manager"});
}

void TPrivateSoundServer::Freeze(bool On) {
    Command({On ? "freeze" : "thaw"});
}

std::string TPrivateSoundServer::Pactl(const std::vector<std::string>& Args) {
    std::vector<std::string> words{"pactl"};
    words.insert(words.end(), Args.begin(), Args.end());
    const std::optional<std::string> out = Command(words);
    if (!out) return {};
    // A single space keeps a silent success distinct from the "" that means failure.
    return out->empty() ? " " : *out; // success with nothing to say
}

std::string TPrivateSoundServer::ModuleWith(const std::string& Text) {
    return Command({"module-with", Text}).value_or("");
}

std::string TPrivateSoundServer::Log() const {
    return Command({"log"}).value_or("");
}
