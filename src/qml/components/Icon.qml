import QtQuick
import Tessel.Core

// One of the program's icons (assets/icons/<name>.svg), square, in one colour. Decoration only:
// controls carry their own accessible names.
Image {
    id: icon

    property string name
    property color color: Theme.secondaryText
    property int size: 24

    source: name.length > 0 ? "image://icon/" + name + "?color=" + encodeURIComponent(color) : ""
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
