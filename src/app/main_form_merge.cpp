#include "app/main_form.h"

namespace quarvel {

void TForm1::acMergeExecute() {}
bool TForm1::SelectTargetFile() { return false; }
bool TForm1::MergeToFile(const QString&) { return false; }
void TForm1::acSaveBinExecute() {}

}  // namespace quarvel
