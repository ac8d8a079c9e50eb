#include "app/main_form.h"

namespace quarvel {

bool TForm1::UpdateAddresses(bool) { return true; }
void TForm1::RebuildAddresses() {}
void TForm1::acReMapExecute() {}
void TForm1::acOrgRowsExecute() {}

}  // namespace quarvel
