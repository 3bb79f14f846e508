#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace vorn {

// The raw texts of the QR codes found in one image, in the decoder's order.
QStringList decodeQrTexts(const QImage& image);

// Where the scanner's detections come from: the camera, or images handed
// in (tests and machines without a camera).
class ScannerSource : public QObject {
    Q_OBJECT
public:
    enum class Failure { permissionDenied, unavailable };
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool hasTorch() const = 0;
    virtual void setTorch(bool on) = 0;
    // The preview item of QML's VideoOutput, for a camera source.
    virtual void setVideoOutput(QObject* output) { Q_UNUSED(output); }

Q_SIGNALS:
    // The codes found in one frame, texts as decoded (possibly empty).
    void detected(const QStringList& codes);
    void failed(vorn::ScannerSource::Failure failure);
};

// Decodes the images it is given; the stand-in of the camera.
class ImageScannerSource final : public ScannerSource {
    Q_OBJECT
public:
    using ScannerSource::ScannerSource;
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool hasTorch() const override { return false; }
    void setTorch(bool) override { }
    // One frame: decoded and reported while running.
    void feed(const QImage& image);
    // Reports codes as a frame of the camera would.
    void feedCodes(const QStringList& codes);
    void fail(Failure failure) { Q_EMIT failed(failure); }

private:
    bool m_running = false;
};

// The back camera through QtMultimedia; frames are decoded at the normal
// detection pace rather than every frame.
class CameraScannerSource final : public ScannerSource {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDecodeSpacing { 250 };
    explicit CameraScannerSource(QObject* parent = nullptr);
    ~CameraScannerSource() override;
    static bool cameraAvailable();
    void start() override;
    void stop() override;
    bool hasTorch() const override;
    void setTorch(bool on) override;
    void setVideoOutput(QObject* output) override;

private:
    void onFrame(const QVideoFrame& frame);

    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QPointer<QVideoSink> m_sink;
    QElapsedTimer m_sinceDecode;
};

// The scanner screen's state: the error text in place of the preview, the
// torch, and the one accepted text.
class QrScannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY torchChanged)
    Q_PROPERTY(bool usesCamera READ usesCamera CONSTANT)
    Q_PROPERTY(bool handled READ handled NOTIFY handledChanged)
public:
    static inline const QString kPermissionText
        = QStringLiteral("Разрешите vorn доступ к камере, чтобы сканировать QR-код");
    static inline const QString kUnavailableText = QStringLiteral("Камера недоступна");

    // Without a source: the camera when one exists, else the image stand-in.
    explicit QrScannerState(QObject* parent = nullptr);
    QrScannerState(std::unique_ptr<ScannerSource> source, QObject* parent = nullptr);
    ~QrScannerState() override;

    ScannerSource& source() const { return *m_source; }
    QString errorText() const { return m_errorText; }
    bool torchOn() const { return m_torch; }
    bool usesCamera() const;
    bool handled() const { return m_handled; }

    Q_INVOKABLE void setVideoOutput(QObject* output) { m_source->setVideoOutput(output); }
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleTorch();
    void onDetection(const QStringList& codes);

Q_SIGNALS:
    // The trimmed text; at most once per state.
    void accepted(const QString& text);
    void errorTextChanged();
    void torchChanged();
    void handledChanged();

private:
    void onFailure(ScannerSource::Failure failure);

    std::unique_ptr<ScannerSource> m_source;
    QString m_errorText;
    bool m_torch = false;
    bool m_handled = false;
    bool m_machineStandIn = false; // no camera here: read VORN_QR_IMAGE instead
};

} // namespace vorn
