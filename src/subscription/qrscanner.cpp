/*
 * Finds QR codes in camera frames or supplied images and lets one text through to the scanner
 * screen. A source emits the codes of a frame, and QrScannerState takes the first non-empty one,
 * trims it, latches itself and emits it. Failures travel the same way and become an error text.
 * The state owns its source, connects to it on construction and stops it on destruction. The
 * preview sink may be attached before or after the camera starts.
 */
#include "subscription/qrscanner.h"

#include <QCamera>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <ZXing/ReadBarcode.h>

namespace vorn {

QStringList decodeQrTexts(const QImage& image)
{
    if (image.isNull())
        return {};
    // One byte per pixel matches the Lum layout declared below. The view does not copy the pixels,
    // so this image has to stay alive until reading has finished.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // The line length is passed explicitly because QImage pads rows to four bytes: a row 101
    // pixels wide takes 104.
    const ZXing::ImageView view(
        grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

void ImageScannerSource::feed(const QImage& image)
{
    // Images handed in before start() or after stop() are dropped, not queued.
    if (!m_running)
        return;
    const QStringList codes = decodeQrTexts(image);
    if (!codes.isEmpty())
        Q_EMIT detected(codes);
}

void ImageScannerSource::feedCodes(const QStringList& codes)
{
    if (m_running)
        Q_EMIT detected(codes);
}

CameraScannerSource::CameraScannerSource(QObject* parent)
    : ScannerSource(parent)
{
}

// Runs this class's own stop(), so the session lets go of the camera before the members are
// destroyed.
CameraScannerSource::~CameraScannerSource() { stop(); }

bool CameraScannerSource::cameraAvailable() { return !QMediaDevices::videoInputs().isEmpty(); }

void CameraScannerSource::start()
{
    // A second start while the camera exists does nothing; stop() has to come first to pick a
    // device again.
    if (m_camera)
        return;
    QCameraDevice device;
    for (const QCameraDevice& candidate : QMediaDevices::videoInputs()) {
        if (candidate.position() == QCameraDevice::BackFace) {
            device = candidate;
            break;
        }
    }
    // Without a back camera, as on a typical laptop, the system's default input is used; failure
    // is reported only when that is missing as well.
    if (device.isNull())
        device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        Q_EMIT failed(Failure::unavailable);
        return;
    }
    m_camera = std::make_unique<QCamera>(device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    // Every real camera error is reported as unavailable, and the description is dropped.
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
        if (error != QCamera::NoError)
            Q_EMIT failed(Failure::unavailable);
    });
    // Covers a preview attached before the start; setVideoOutput() covers the opposite order.
    if (m_sink)
        m_session->setVideoSink(m_sink);
    m_camera->start();
}

void CameraScannerSource::stop()
{
    if (m_camera)
        m_camera->stop();
    // The session refers to the camera by plain pointer, so it goes first. Resetting both also
    // lets start() run again.
    m_session.reset();
    m_camera.reset();
}

bool CameraScannerSource::hasTorch() const { return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn); }

void CameraScannerSource::setTorch(bool on)
{
    // hasTorch() is false without a camera, which also guards the pointer used below.
    if (hasTorch())
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void CameraScannerSource::setVideoOutput(QObject* output)
{
    // The preview's own sink shows the frames; the decoder reads them from it.
    QVideoSink* sink = output ? output->property("videoSink").value<QVideoSink*>() : nullptr;
    // Without this the old preview would keep delivering frames to the decoder after being
    // replaced. A null output ends here with nothing connected.
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = sink;
    if (!m_sink)
        return;
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraScannerSource::onFrame);
    if (m_session)
        m_session->setVideoSink(m_sink);
}

void CameraScannerSource::onFrame(const QVideoFrame& frame)
{
    // The first frame finds the timer invalid and is decoded at once. After that, at 30 frames a
    // second, about every eighth is; the check comes before the costly conversion to an image.
    if (m_sinceDecode.isValid() && m_sinceDecode.elapsed() < kDecodeSpacing.count())
        return;
    // Restarted before decoding, so the time spent decoding counts towards the 250 ms.
    m_sinceDecode.start();
    const QStringList codes = decodeQrTexts(frame.toImage());
    if (!codes.isEmpty())
        Q_EMIT detected(codes);
}

namespace {

std::unique_ptr<ScannerSource> defaultSource()
{
    // VORN_QR_SOURCE=image keeps the camera lookup (and the media backend it
    // loads) out of runs that want the picture stand-in.
    if (qEnvironmentVariable("VORN_QR_SOURCE") == QLatin1String("image"))
        return std::make_unique<ImageScannerSource>();
    if (CameraScannerSource::cameraAvailable())
        return std::make_unique<CameraScannerSource>();
    return std::make_unique<ImageScannerSource>();
}

} // namespace

QrScannerState::QrScannerState(QObject* parent)
    : QrScannerState(defaultSource(), parent)
{
    // Set only for a source chosen here; an image source passed in by the caller never reads
    // VORN_QR_IMAGE.
    m_machineStandIn = !usesCamera();
}

QrScannerState::QrScannerState(std::unique_ptr<ScannerSource> source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    // Connected before any start, because a source may report failure from within start() itself.
    // The source must not be null.
    connect(m_source.get(), &ScannerSource::detected, this, &QrScannerState::onDetection);
    connect(m_source.get(), &ScannerSource::failed, this, &QrScannerState::onFailure);
}

QrScannerState::~QrScannerState() { m_source->stop(); }

bool QrScannerState::usesCamera() const { return qobject_cast<CameraScannerSource*>(m_source.get()) != nullptr; }

void QrScannerState::start()
{
    // Has to precede feed(), which ignores images until the source is running.
    m_source->start();
    // Without a camera the stand-in reads the picture named for it, if any.
    auto* images = qobject_cast<ImageScannerSource*>(m_source.get());
    if (images && m_machineStandIn) {
        const QString file = qEnvironmentVariable("VORN_QR_IMAGE");
        if (file.isEmpty() || !QFile::exists(file))
            onFailure(ScannerSource::Failure::unavailable);
        else
            images->feed(QImage(file));
    }
}

void QrScannerState::toggleTorch()
{
    if (!m_source->hasTorch())
        return;
    m_torch = !m_torch;
    m_source->setTorch(m_torch);
    Q_EMIT torchChanged();
}

// Handles detections until one is accepted. A frame with "" and " abc " yields "abc"; a frame with
// nothing usable leaves the state open for the next.
void QrScannerState::onDetection(const QStringList& codes)
{
    if (m_handled)
        return;
    QString text;
    for (const QString& code : codes) {
        if (!code.isEmpty()) {
            text = code;
            break;
        }
    }
    text = text.trimmed();
    if (text.isEmpty())
        return;
    // Latched before the signals go out, so a detection arriving while their handlers run is
    // ignored.
    m_handled = true;
    Q_EMIT handledChanged();
    Q_EMIT accepted(text);
}

void QrScannerState::onFailure(ScannerSource::Failure failure)
{
    const QString text = failure == ScannerSource::Failure::permissionDenied ? kPermissionText : kUnavailableText;
    // A repeated failure of the same kind sends no second signal.
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

} // namespace vorn
