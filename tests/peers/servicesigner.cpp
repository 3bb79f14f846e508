/*
 * Makes a signing key pair with libsodium and wraps payloads in signed JSON documents. Both
 * document() overloads end in the one that takes raw bytes, so the signature covers the very bytes
 * that are embedded.
 */
#include "peers/servicesigner.h"

#include <sodium.h>

namespace vorn::test {

BootstrapSigner::BootstrapSigner()
    : m_publicKey(crypto_sign_PUBLICKEYBYTES, '\0')
    , m_secretKey(crypto_sign_SECRETKEYBYTES, '\0')
{
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure.
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    crypto_sign_keypair(
        reinterpret_cast<unsigned char*>(m_publicKey.data()), reinterpret_cast<unsigned char*>(m_secretKey.data()));
}

QString BootstrapSigner::publicKey() const
{
    return QString::fromLatin1(m_publicKey.toBase64());
}

QString BootstrapSigner::document(const QByteArray& payloadBytes) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The signature is made over the raw payload, before Base64 is applied.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char*>(payloadBytes.constData()), quint64(payloadBytes.size()),
        reinterpret_cast<const unsigned char*>(m_secretKey.constData()));
    const nlohmann::ordered_json doc { { "payload", payloadBytes.toBase64().toStdString() },
        { "signature", signature.toBase64().toStdString() } };
    return QString::fromStdString(doc.dump());
}

QString BootstrapSigner::document(const nlohmann::ordered_json& payload) const
{
    // The JSON is serialised just once, since another dump with different spacing or order would
    // not match the signature.
    return document(QByteArray::fromStdString(payload.dump()));
}

nlohmann::ordered_json BootstrapSigner::payload(const QStringList& apiBases, qint64 issuedAt, qint64 expiresAt)
{
    nlohmann::ordered_json bases = nlohmann::ordered_json::array();
    for (const QString& base : apiBases)
        bases.push_back(base.toStdString());
    return { { "version", 1 }, { "issued_at", issuedAt }, { "expires_at", expiresAt }, { "api_bases", bases } };
}

} // namespace vorn::test
