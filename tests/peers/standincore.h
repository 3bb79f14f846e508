#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace vorn::test {

// The stand-in core the build puts in Resources/ beside bin/.
QString coreExecutablePath();

// The stand-in core running one native configuration with
// `vorn __run-core-file`, from a file in its own temporary folder.
class StandinCore {
public:
    ~StandinCore();

    // Starts the core and waits until it reports that every inbound listens
    // (true) or it ends (false: see exitCode() and output()).
    bool start(const QByteArray& configText, int limitMs = 10000);
    // SIGTERM, then waits; the exit code, or -1 when it had to be killed.
    int stop();

    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }
    int exitCode() const { return m_process ? m_process->exitCode() : -1; }
    // Everything the core printed so far (standard output and error).
    QString output();
    QString configPath() const { return m_dir.filePath(QStringLiteral("vorn-core.json")); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

// The stand-in privileged helper `vorn __helper` on a socket in its own
// temporary folder, with its core log and geo folder there too.
class StandinHelper {
public:
    ~StandinHelper();

    bool start(uint uid);
    void stop();

    QString socketPath() const { return m_dir.filePath(QStringLiteral("helper.sock")); }
    QString coreLogPath() const { return m_dir.filePath(QStringLiteral("run/core.log")); }
    QString geoDir() const { return m_dir.filePath(QStringLiteral("geo")); }
    QString output();

    // One exchange: the request line out, the first line back; none when
    // the helper closes without a line or does not answer in time.
    std::optional<nlohmann::ordered_json> request(const nlohmann::ordered_json& request, int limitMs = 40000);
    // The same with raw bytes, for requests that are not JSON.
    std::optional<QByteArray> exchange(const QByteArray& bytes, int limitMs = 40000);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

} // namespace vorn::test
