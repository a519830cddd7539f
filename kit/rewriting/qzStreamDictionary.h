#pragma once

// Changes to a written stream's dictionary copy that keep its entries true to the data: /Length,
// a filter put in front, and arrays made the copy's own before they change.

#include <cstddef>
#include <string_view>

class TqzPDFArrayObject;
class TqzPDFDictObject;
class TqzPDFObjectStore;

namespace qz {

// /Length as a direct number; sizes past the 32-bit range are written as 64-bit integers.
void SetStreamLength(TqzPDFDictObject& dict, size_t length);
// The direct array under key, ready to change: an array given by reference is replaced by a
// copy in dict, so the shared original stays as it was. nullptr when key holds no array.
TqzPDFArrayObject* OwnArrayEntry(const TqzPDFObjectStore& store, TqzPDFDictObject& dict, std::string_view key);
// filterName put in front of dict's filters, with a null in front of their parameters.
void PrependFilter(const TqzPDFObjectStore& store, TqzPDFDictObject& dict, std::string_view filterName);

}  // namespace qz
