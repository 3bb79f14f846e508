import QtQuick

// The looks of AppButton; Text is the bare label of a text button.
QtObject {
    enum Tone {
        Filled,
        Tonal,
        Outlined,
        Text
    }
}
