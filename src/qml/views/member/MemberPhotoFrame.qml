import QtQuick
import QtQuick.Controls
import Tessel.Core
import Tessel

// The member's photo, 80 x 100 with rounded corners, scaled to cover the frame. A grey box with a
// small progress ring while there is no address yet or the picture loads, a grey person when it
// cannot be loaded; the camera button in the bottom right corner when the admin may replace it.
Item {
    id: frame

    // The picture's image source; empty while there is none yet.
    property url source
    property bool canEdit: false
    // The picture drawn in the frame (pixels a test can compare).
    readonly property bool photoShown: photo.status === Image.Ready && source.toString().length > 0

    signal editRequested()

    implicitWidth: 80
    implicitHeight: 100

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.statusBar

        BusyIndicator {
            objectName: "memberPhotoLoading"
            anchors.centerIn: parent
            width: 28
            height: 28
            padding: 0
            visible: photo.status !== Image.Ready && photo.status !== Image.Error
            running: visible
            Accessible.name: "جارٍ تحميل الصورة"
        }
        Icon {
            objectName: "memberPhotoPlaceholder"
            anchors.centerIn: parent
            visible: photo.status === Image.Error
            name: "person"
            size: 48
            color: Theme.hint
        }
    }

    Image {
        id: photo
        objectName: "memberPhoto"
        anchors.fill: parent
        source: frame.source
        visible: status === Image.Ready
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // Every address is new (it carries a time stamp); there is nothing to reuse.
        cache: false
        smooth: true
        Accessible.role: Accessible.Graphic
        Accessible.name: "صورة العضو"
    }

    RoundedCorners {
        anchors.fill: parent
        radius: 8
    }

    AbstractButton {
        objectName: "memberPhotoEdit"
        // The bottom right corner, whatever the reading direction.
        LayoutMirroring.enabled: false
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 28
        height: 28
        visible: frame.canEdit
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "تغيير الصورة"
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 400
        ToolTip.text: Accessible.name
        hoverEnabled: true
        onClicked: frame.editRequested()

        background: Rectangle {
            radius: 6
            color: Theme.primary
            border.width: parent.visualFocus ? 2 : 0
            border.color: Theme.primaryDark
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: "photo_camera"
                size: 16
                color: "white"
            }
        }
    }
}
