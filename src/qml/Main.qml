import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessel.Core
import Tessel

// The window: a stack of pages that follows the Navigator, and the toasts above everything.
ApplicationWindow {
    id: window

    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: Theme.appName
    font.family: "GillSans"

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary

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
        target: Navigator

        function onClearRequested() {
            stack.clear(StackView.Immediate)
        }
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

    ToastOverlay { }
}
