#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPainter;

namespace vorn {

// The module matrix of a QR code: n × n, row-major, true for dark.
struct QrMatrix {
    int size = 0;
    QVector<bool> dark;
    bool at(int row, int column) const { return dark.at(row * size + column); }
    bool isEmpty() const { return size == 0; }
};

// Byte mode, error correction H, the smallest version that holds the text;
// empty when no version does.
QrMatrix encodeQrMatrix(const QString& text);

// The cubic (0.175, 0.885, 0.32, 1.275) that overshoots before settling.
double backOutCurve(double t);

// The centre hole of the animated code: first row/column and width in modules.
struct QrHole {
    int first = 0;
    int width = 0;
};
QrHole animatedQrHole(int moduleCount);

// The share sheet's animated code at progress t (0..1) on a square of the
// given side: modules grow out from the centre, then the finder patterns,
// then the centre mark.
void paintAnimatedQr(QPainter& painter, double side, const QrMatrix& matrix, double t, const QColor& dark,
    const QColor& accent);

// A plain code: square modules on white with a quiet border in pixels.
void paintPlainQr(QPainter& painter, double side, const QrMatrix& matrix, double quietBorder, const QColor& dark);

// The animated code drawn into an image (white background), for tests and
// for the shared picture.
QImage renderAnimatedQr(const QrMatrix& matrix, int side, double t);

// The QR painters as items. `animated` picks the share sheet's look.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(double quietBorder READ quietBorder WRITE setQuietBorder NOTIFY quietBorderChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY dataChanged)
public:
    static inline const QColor kDark { 0x0B, 0x1F, 0x22 };
    static inline const QColor kAccent { 0x18, 0xC9, 0xE1 };

    explicit QrCodeItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString data() const { return m_data; }
    void setData(const QString& data);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated);
    double quietBorder() const { return m_quietBorder; }
    void setQuietBorder(double border);
    int moduleCount() const { return m_matrix.size; }

Q_SIGNALS:
    void dataChanged();
    void progressChanged();
    void animatedChanged();
    void quietBorderChanged();

private:
    QString m_data;
    QrMatrix m_matrix;
    double m_progress = 1;
    bool m_animated = true;
    double m_quietBorder = 0;
};

} // namespace vorn
