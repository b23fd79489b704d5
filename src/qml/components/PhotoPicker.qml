import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Picks a photo from a file (or, where there is one, a camera), frames it in a square and hands
// the crop over as PNG bytes through cropped(). Knows nothing of members or the server.
// Empty state: the two sources; crop state: the toolbar, the crop view and the approve button.
FocusScope {
    id: root

    // The picker's state and the crop itself; made with this view and gone with it.
    readonly property PickImage picker: pickImage

    // After cropped(), stay approving until picker.handOverFinished() says how it went: a
    // refused hand-over keeps the picture and its framing for another approval.
    property bool waitsForHandOver: false

    // Once per approval, with the PNG bytes of the square.
    signal cropped(var pngBytes)

    implicitWidth: 520
    implicitHeight: stack.implicitHeight

    PickImage {
        id: pickImage
        objectName: "pickImage"
        toasts: ToastCenter
        waitsForHandOver: root.waitsForHandOver
        onCropped: bytes => root.cropped(bytes)
    }

    FileDialog {
        id: fileDialog
        title: "اختر صورة"
        fileMode: FileDialog.OpenFile
        nameFilters: pickImage.nameFilters
        onAccepted: pickImage.pickFile(selectedFile)
    }

    function pickFromFiles() {
        fileDialog.open()
    }

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        // Empty state.
        RowLayout {
            objectName: "pickImageEmptyState"
            visible: !pickImage.hasImage
            Layout.fillWidth: true
            spacing: 12

            PhotoSourceCard {
                objectName: "pickImageGallery"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "photo_library"
                label: "المعرض"
                focus: true
                busy: pickImage.isLoadingImage
                onClicked: root.pickFromFiles()
            }
            PhotoSourceCard {
                objectName: "pickImageCamera"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "photo_camera"
                label: "الكاميرا"
                onClicked: pickImage.pickFromCamera()
            }
        }
        Label {
            visible: !pickImage.hasImage
            Layout.fillWidth: true
            text: "اختر صورة للعضو ثم قم بقصها واعتمادها"
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        // Crop state.
        ColumnLayout {
            objectName: "pickImageCropState"
            visible: pickImage.hasImage
            Layout.fillWidth: true
            spacing: 0

            Rectangle {
                id: toolbar
                objectName: "cropToolbar"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                color: Theme.statusBar
                radius: 12

                // Square bottom corners: the crop view sits on them.
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: toolbar.radius
                    color: toolbar.color
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 2

                    CropToolButton {
                        objectName: "cropRotateLeft"
                        iconName: "rotate_left"
                        label: "تدوير لليسار"
                        onClicked: pickImage.rotateLeft()
                    }
                    CropToolButton {
                        objectName: "cropRotateRight"
                        iconName: "rotate_right"
                        label: "تدوير لليمين"
                        onClicked: pickImage.rotateRight()
                    }
                    Item { Layout.preferredWidth: 8 }
                    CropToolButton {
                        objectName: "cropZoomOut"
                        iconName: "zoom_out"
                        label: "تصغير"
                        onClicked: pickImage.zoomOut()
                    }
                    CropToolButton {
                        objectName: "cropZoomIn"
                        iconName: "zoom_in"
                        label: "تكبير"
                        onClicked: pickImage.zoomIn()
                    }
                    Item { Layout.preferredWidth: 8 }
                    CropToolButton {
                        objectName: "cropReset"
                        iconName: "restart_alt"
                        label: "إعادة الضبط"
                        onClicked: pickImage.reset()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        id: changePhoto
                        objectName: "cropChangePhoto"
                        flat: true
                        text: "تغيير الصورة"
                        enabled: !pickImage.isUploading
                        icon.source: "qrc:/qt/qml/Tessel/assets/icons/photo_library.svg"
                        icon.width: 18
                        icon.height: 18
                        Accessible.name: text
                        Accessible.onPressAction: changePhoto.clicked()
                        onClicked: root.pickFromFiles()
                    }
                }
            }

            CropView {
                objectName: "cropView"
                Layout.fillWidth: true
                Layout.preferredHeight: 320
                picker: pickImage
            }
        }

        Button {
            id: approve
            objectName: "cropApprove"
            visible: pickImage.hasImage
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            highlighted: true
            enabled: !pickImage.isUploading
            text: pickImage.isUploading ? "جارٍ الرفع..." : "اعتماد الصورة"
            Accessible.name: text
            Accessible.onPressAction: approve.clicked()
            onClicked: pickImage.approve()

            contentItem: RowLayout {
                spacing: 8

                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "cropApproveBusy"
                    visible: pickImage.isUploading
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    padding: 0
                    Material.accent: "white"
                }
                Icon {
                    visible: !pickImage.isUploading
                    name: "check"
                    size: 20
                    color: "white"
                }
                Label {
                    text: approve.text
                    color: "white"
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
