import QtQuick
import QtQuick.Controls
import Tessel.Core
import Tessel

// Shown while a card's print data is fetched: only a progress indicator, and it cannot be closed
// by a click outside or Escape; it goes when the fetch ends.
Dialog {
    id: dialog
    objectName: "printProgressDialog"

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: 24
    Accessible.role: Accessible.Dialog
    Accessible.name: "جارٍ تحميل بيانات الطباعة"

    contentItem: BusyIndicator {
        objectName: "printProgressBusy"
        running: dialog.visible
        Accessible.name: dialog.Accessible.name
    }
}
