#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace vorn::test {

// The service's side of the signed bootstrap: a key pair made for this run
// and documents signed with it.
class BootstrapSigner {
public:
    BootstrapSigner();

    QString publicKey() const; // standard Base64, as the build setting holds it

    // {payload, signature} over exactly these payload bytes.
    QString document(const QByteArray& payloadBytes) const;
    QString document(const nlohmann::ordered_json& payload) const;

    static nlohmann::ordered_json payload(const QStringList& apiBases, qint64 issuedAt, qint64 expiresAt);

private:
    QByteArray m_publicKey;
    QByteArray m_secretKey;
};

} // namespace vorn::test
