import QtQuick
import QtQuick.Controls
import Tessel.Core
import Tessel

// An icon button of a card item; its tooltip is its accessible name.
ToolButton {
    property string iconName
    property color iconColor
    property string label

    icon.source: "qrc:/qt/qml/Tessel/assets/icons/" + iconName + ".svg"
    icon.color: iconColor
    icon.width: 22
    icon.height: 22
    Accessible.name: label
    ToolTip.visible: hovered || visualFocus
    ToolTip.delay: 400
    ToolTip.text: label
}
