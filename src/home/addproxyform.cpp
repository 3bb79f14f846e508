#include "home/addproxyform.h"

#include "config/userproxy.h"
#include "base/detached.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "service/formaterror.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace vorn {

namespace {

const QString kLinkError = QStringLiteral("Введите ссылку SOCKS5 или HTTP(S) с адресом и портом");
const QString kManualError = QStringLiteral("Проверьте адрес, порт и данные авторизации");
const QString kLongHostError = QStringLiteral("Адрес сервера длиннее 253 символов");
const QString kAddFailed = QStringLiteral("Не удалось добавить прокси");
const QUrl kSheetUrl(QStringLiteral("qrc:/qt/qml/Vorn/Home/AddProxySheet.qml"));

} // namespace

AddProxyForm::AddProxyForm(QObject* parent)
    : QObject(parent)
{
}

void AddProxyForm::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

void AddProxyForm::setMode(const QString& mode)
{
    if (m_busy)
        return;
    // Any text other than "manual" selects the link mode.
    const bool manual = mode == QLatin1String("manual");
    if (manual != m_manual) {
        m_manual = manual;
        Q_EMIT modeChanged();
    }
    setError({});
}

void AddProxyForm::setScheme(const QString& scheme)
{
    if (m_busy || scheme == m_scheme)
        return;
    if (scheme != QLatin1String("socks5") && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    m_scheme = scheme;
    Q_EMIT schemeChanged();
}

std::optional<QStringList> AddProxyForm::links()
{
    if (!m_manual) {
        QStringList lines;
        for (const QString& raw : m_link.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (!line.isEmpty())
                lines << line;
        }
        bool valid = !lines.isEmpty();
        bool longHost = false;
        for (const QString& line : lines) {
            const auto proxy = UserProxy::parse(line);
            valid = valid && proxy.has_value();
            longHost = longHost || (proxy && proxy->host.size() > kMaxHostNameLength);
        }
        if (valid && longHost) {
            setError(kLongHostError);
            return std::nullopt;
        }
        if (!valid) {
            setError(kLinkError);
            return std::nullopt;
        }
        return lines;
    }
    if (m_host.trimmed().size() > kMaxHostNameLength) {
        setError(kLongHostError);
        return std::nullopt;
    }
    bool numeric = false;
    int port = m_port.trimmed().toInt(&numeric);
    if (!numeric)
        port = 0;
    const auto link = buildProxyLink(m_host, m_name, m_password, port, m_scheme, m_user.trimmed());
    if (!link) {
        setError(kManualError);
        return std::nullopt;
    }
    return QStringList { *link };
}

QCoro::Task<bool> AddProxyForm::submit()
{
    if (m_busy || !m_controller)
        co_return false;
    const auto list = links();
    if (!list)
        co_return false;
    setBusy(true);
    setError({});
    QPointer self(this);
    QString failure;
    try {
        co_await m_controller->addProxies(*list);
    } catch (const FormatError& error) {
        failure = error.message();
    } catch (...) {
        failure = kAddFailed;
    }
    // The form may have gone during the wait. The failure text lives in the coroutine, so the
    // result can still be returned without touching a member.
    if (!self)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        setBusy(false);
        setError(failure);
        co_return false;
    }
    Q_EMIT added();
    co_return true;
}

void AddProxyForm::start()
{
    // The lambda captures nothing and takes the form as a parameter: a parameter is copied into
    // the coroutine, whereas a capture would die with the lambda object when start returns.
    auto run = [](QPointer<AddProxyForm> form) -> QCoro::Task<> {
        if (form)
            co_await form->submit();
    };
    fireAndForget(run(this), QStringLiteral("Proxy"), QStringLiteral("add proxies"));
}

void AddProxyForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AddProxyForm::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QCoro::Task<> showAddProxySheet(QQuickItem* context, AppController* controller)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !controller)
        co_return;
    QPointer<QQuickItem> screen(context);
    QPointer<QQmlEngine> guard(engine);
    QVariantMap properties;
    properties.insert(QStringLiteral("controller"), QVariant::fromValue(controller));
    const auto result = co_await SheetPresenter::of(*engine)->present(context, kSheetUrl, properties);
    // A missing or false result means that the sheet closed without adding. Screen and engine are
    // checked again because either may have gone while the sheet was open.
    if (!screen || !guard || !result || !result->toBool())
        co_return;
    ToastHost::of(*guard)->show(QStringLiteral("Прокси добавлен"), SnackTone::success);
}

} // namespace vorn
