#pragma once

#include <QString>

// Folds the spellings people mix when typing Arabic names (alef forms, final yaa / alef maqsura,
// taa marbuta / haa, diacritics, tatweel) and Latin case, so that "احمد" finds "أحمد".
QString normaliseForSearch(const QString &text);
