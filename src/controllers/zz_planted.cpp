/*
 * Runs three small file-local helpers in turn from one entry point, whose result is the int the
 * last one reads through `p`.
 */
#include <QString>
#include <utility>
#include <vector>
namespace {
int deref(int *p) { if (p) { } return *p; }            // analyzer: null dereference
QString moved() { QString a = QStringLiteral("x"); QString b = std::move(a); return a + b; } // use-after-move
void copyLoop(const std::vector<QString> &v) { for (auto s : v) { (void)s.size(); } } // for-range-copy
}
int plantedEntry(int *p, const std::vector<QString> &v) { copyLoop(v); (void)moved(); return deref(p); }
