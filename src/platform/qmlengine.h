#pragma once

class QQmlEngine;

namespace vorn {

// Makes the application's QML modules (Vorn.*) importable in an engine.
void prepareQmlEngine(QQmlEngine& engine);

} // namespace vorn
