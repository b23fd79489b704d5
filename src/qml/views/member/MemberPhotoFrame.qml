import QtQuick
import QtQuick.Controls
import Tessel.Core
import Tessel

// The member's photo, 80 x 100 with rounded corners, scaled to cover the frame. A grey box with a
// small progress ring while there is no address yet or the picture loads, a grey person when he
// has none or it cannot be loaded; the camera button in the bottom right corner when the admin
// may replace it.
Item {
    id: frame

    required property MemberDetailController detail
    property bool canEdit: false
    readonly property bool photoShown: detail.photoState === MemberDetailController.PhotoShown

    signal editRequested()

    implicitWidth: 80
    implicitHeight: 100

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.statusBar

        Icon {
            objectName: "memberPhotoPlaceholder"
            anchors.centerIn: parent
            visible: frame.detail.photoState === MemberDetailController.PhotoMissing
            name: "person"
            size: 48
            color: Theme.hint
        }
    }

    PhotoView {
        id: photo
        objectName: "memberPhoto"
        anchors.fill: parent
        visible: frame.photoShown
        image: frame.detail.photo
        radius: 8
        Accessible.role: Accessible.Graphic
        Accessible.name: "صورة العضو"
    }

    // Over the photo too while a new one is being uploaded.
    BusyIndicator {
        objectName: "memberPhotoLoading"
        anchors.centerIn: parent
        width: 28
        height: 28
        padding: 0
        visible: frame.detail.photoState === MemberDetailController.PhotoLoading || frame.detail.isUploadingPhoto
        running: visible
        Accessible.name: frame.detail.isUploadingPhoto ? "جارٍ رفع الصورة" : "جارٍ تحميل الصورة"
    }

    AbstractButton {
        id: edit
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
        Accessible.onPressAction: edit.clicked()
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 400
        ToolTip.text: Accessible.name
        hoverEnabled: true
        onClicked: frame.editRequested()

        background: Rectangle {
            radius: 6
            color: Theme.primary
            border.width: edit.visualFocus ? 2 : 0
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
