import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessel.Core
import Tessel

ApplicationWindow {
    id: window

    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Velmora Tessel Admin"
    font.family: "GillSans"

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    // Everything the navigator shows is laid out right to left.
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
        focus: true

        // Routes change without animation: the old screen is gone the moment its controllers are.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        replaceEnter: null
        replaceExit: null
    }

    Connections {
        target: App.navigator

        function onReplaceAllRequested(screen, properties) {
            stack.clear(StackView.Immediate)
            stack.push(screen, properties, StackView.Immediate)
            stack.currentItem.forceActiveFocus()
        }
        function onPushRequested(screen, properties) {
            stack.push(screen, properties, StackView.Immediate)
            stack.currentItem.forceActiveFocus()
        }
        function onPopRequested() {
            stack.pop(StackView.Immediate)
            stack.currentItem.forceActiveFocus()
        }
    }

    ToastOverlay {
        anchors.fill: parent
        z: 1000
    }
}
