#include "cfg_fuzz_check.h"

#include "config/cfg_reader.h"
#include "config/cfg_writer.h"

namespace quarvel {

std::string CheckCfgInput(std::string_view data) {
  FileTable table;
  SetUpTable(table);
  std::string error;
  if (!ReadCfg(table, data, &error)) return error.empty() ? "a failure without a reason" : "";
  if (table.RowCount() < 2 || table.RowCount() > kCfgMaxRows) return "row count out of range";

  // The first write settles texts the way the table shows them; from then on
  // a save and a load must change nothing.
  const std::string written = WriteCfg(table);
  FileTable again;
  if (!ReadCfg(again, written, &error)) return "a written table does not read back: " + error;
  if (WriteCfg(again) != written) return "writing a table read back changes the file";
  return "";
}

}  // namespace quarvel
