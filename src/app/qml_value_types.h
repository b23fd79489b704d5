#pragma once

#include "data/models/data_quality_issue.h"
#include "data/models/member_model.h"
#include "data/models/print_settings_model.h"

#include <QtQml/qqmlregistration.h>

// The records the screens read, as value types of Tessel.Core under their QML names. The records
// are Qt Core only, so that the command-line tools link them without Qt Qml; their QML side is
// declared here instead of in their headers.
//
// To show another record in QML, add one line at the bottom.

#define TESSEL_QML_VALUE_TYPE(Type, name)                                                                              \
    struct Type##ValueType                                                                                             \
    {                                                                                                                  \
        Q_GADGET                                                                                                       \
        QML_FOREIGN(Type)                                                                                              \
        QML_VALUE_TYPE(name)                                                                                           \
    };

TESSEL_QML_VALUE_TYPE(DataQualityIssue, dataQualityIssue)
TESSEL_QML_VALUE_TYPE(MemberModel, memberModel)
TESSEL_QML_VALUE_TYPE(PrintSettings, printSettings)
