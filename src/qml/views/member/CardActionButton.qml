import QtQuick
import QtQuick.Controls

// An icon button of a card item; its tooltip is its accessible name.
ToolButton {
    id: button

    property string iconName
    property color iconColor
    property string label

    icon.source: "qrc:/qt/qml/Tessel/assets/icons/" + iconName + ".svg"
    icon.color: iconColor
    icon.width: 22
    icon.height: 22
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    ToolTip.visible: hovered || visualFocus
    ToolTip.delay: 400
    ToolTip.text: label
}
