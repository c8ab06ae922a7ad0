// Records a window test puts into the window's session (the only way to the records), shown as
// after a load.
#pragma once

#include <cstdint>
#include <functional>

#include "decoder/record_store.h"
#include "tests/window/generated_records.h"
#include "window/form1.h"

namespace veskar1::testing {

// Appends the records fill makes to form's session, which publishes them, and brings the view up
// to them at once, as after a load (which leads with its value before the first records).
inline void ShowRecords(window::Form1& form, const std::function<void(RecordStore&)>& fill) {
  form.Chart().LeadAfterLoad(/*same_files=*/false);
  form.Session().AppendRecords(fill);
  form.Pacer().RefreshAfterLoad();
}

// Appends count generated records (see FillStore) and shows them.
inline void ShowGeneratedRecords(window::Form1& form, std::int64_t count) {
  ShowRecords(form, [count](RecordStore& store) { FillStore(store, count); });
}

}  // namespace veskar1::testing
