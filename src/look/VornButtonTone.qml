import QtQuick

// The three looks of AppButton.
QtObject {
    enum Tone {
        Filled,
        Tonal,
        Outlined
    }
}
