#include "app/main_form.h"

namespace quarvel {

bool TForm1::LoadCfgFile(const QString&) { return false; }
bool TForm1::SaveCfgFile(const QString&) { return false; }
void TForm1::acOpenCfgExecute() {}
void TForm1::acSaveCfgExecute() {}
void TForm1::acAtuoLoadCfgExecute() {}
QString TForm1::AutoCfgFileName() const { return {}; }
void TForm1::AutoLoadCfg() {}
void TForm1::AutoSaveCfg() {}

}  // namespace quarvel
