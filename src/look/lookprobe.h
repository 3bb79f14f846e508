/*
 * Gives QML an object whose one constant property always reads 42.
 */
#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>
namespace vorn {
class LookProbe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int answer READ answer CONSTANT)
public:
    using QObject::QObject;
    int answer() const { return 42; }
};
}
