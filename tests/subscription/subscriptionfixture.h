#pragma once

#include "core/appcontroller.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/servicesigner.h"
#include "peers/servicestandin.h"
#include "service/serviceaccess.h"
#include "service/serviceendpoints.h"

#include <QTest>

#include <memory>

namespace vorn::test {

// A controller whose service access speaks to the stand-in service, and the
// subscription answers the tests add.
class SubscriptionFixture {
public:
    static inline const QString kPath = QStringLiteral("/sub/Tok3n_abc");

    SubscriptionFixture()
        : m_standIn(std::make_unique<ServiceStandIn>())
        , m_controllers(std::make_unique<ControllerFixture>())
    {
    }
    bool ready() const { return m_standIn->isReady(); }
    QString problem() const { return m_standIn->problem(); }

    AppController& make()
    {
        m_standIn->reset();
        AppController& c = m_controllers->make();
        BootstrapSource source = BootstrapSource::builtIn();
        source.publicKey = m_signer.publicKey();
        c.setServiceAccess(
            std::make_unique<ServiceAccess>(c.settings(), m_controllers->clock(), m_standIn->transport(), source));
        return c;
    }
    AppController& controller() { return m_controllers->controller(); }
    ServiceStandIn& standIn() { return *m_standIn; }
    ControllerFixture& controllers() { return *m_controllers; }
    FakeClock& clock() { return m_controllers->clock(); }

    static QString host(int index = 0) { return ServiceEndpoints::builtInSubscriptionHosts().at(index); }
    static QString link(const QString& path = kPath) { return QStringLiteral("https://") + host() + path; }

    // The subscription host answers with these locations and headers.
    void serve(const QStringList& locations, const HttpHeaders& headers = {}, const QString& path = kPath)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QString& name : locations)
            list.push_back({ { "remarks", name.toStdString() }, { "outbounds", nlohmann::ordered_json::array() } });
        StandInReply reply = StandInReply::text(200, QByteArray::fromStdString(list.dump()), "application/json");
        reply.headers += headers;
        m_standIn->on(host(), "GET", path, reply);
    }
    AppController& subscribed(const QStringList& locations, const HttpHeaders& headers = {})
    {
        AppController& c = make();
        serve(locations, headers);
        awaitTask(c.addSubscription(link()));
        return c;
    }
    bool advanceUntil(const std::function<bool()>& condition, Millis limit = 120s, Millis step = 100ms)
    {
        return m_controllers->advanceUntil(condition, limit, step);
    }

private:
    std::unique_ptr<ServiceStandIn> m_standIn;
    BootstrapSigner m_signer;
    std::unique_ptr<ControllerFixture> m_controllers;
};

} // namespace vorn::test
