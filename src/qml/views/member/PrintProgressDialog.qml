import QtQuick
import QtQuick.Controls

// Shown while a card's print data is fetched: only a progress indicator, and it cannot be closed
// by a click outside or Escape; it goes when the fetch ends.
Dialog {
    id: dialog
    objectName: "printProgressDialog"

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: 24

    BusyIndicator {
        objectName: "printProgressBusy"
        anchors.centerIn: parent
        running: dialog.visible
        Accessible.name: "جارٍ تحميل بيانات الطباعة"
    }
}
