// Field-by-field comparison of two databases for the round-trip tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "database.hpp"

namespace candb {

// Compares the fields one by one so a failure names the field; SCOPED_TRACE tags each failure with
// the signal's blk.name. Both the stored blk.name and Name() are compared.
inline void ExpectSameSignal(const Signal& a, const Signal& b) {
  SCOPED_TRACE(a.blk.name);
  EXPECT_STREQ(a.blk.name, b.blk.name);
  EXPECT_EQ(a.Name(), b.Name());
  EXPECT_EQ(a.blk.start_bit, b.blk.start_bit);
  EXPECT_EQ(a.blk.bit_length, b.blk.bit_length);
  EXPECT_EQ(a.blk.flags, b.blk.flags);
  EXPECT_EQ(a.blk.mux_value, b.blk.mux_value);
  EXPECT_EQ(a.blk.factor, b.blk.factor);
  EXPECT_EQ(a.blk.offset, b.blk.offset);
  EXPECT_EQ(a.blk.minimum, b.blk.minimum);
  EXPECT_EQ(a.blk.maximum, b.blk.maximum);
  EXPECT_STREQ(a.blk.unit, b.blk.unit);
  EXPECT_EQ(a.blk.value_type, b.blk.value_type);
  EXPECT_EQ(a.receivers, b.receivers);
  EXPECT_EQ(a.comment, b.comment);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.attributes, b.attributes);
  // A failed ASSERT leaves only this helper; here it guards the dereference below when just one
  // side has a linked entry.
  ASSERT_EQ(a.blk.linked == nullptr, b.blk.linked == nullptr);
  if (a.blk.linked != nullptr) {
    EXPECT_EQ(a.blk.linked->value, b.blk.linked->value);
  }
}

inline void ExpectSameMessage(const Message& a, const Message& b) {
  SCOPED_TRACE(a.blk.name);
  EXPECT_STREQ(a.blk.name, b.blk.name);
  EXPECT_EQ(a.Name(), b.Name());
  EXPECT_EQ(a.blk.id, b.blk.id);
  EXPECT_EQ(a.blk.length, b.blk.length);
  EXPECT_EQ(a.transmitter, b.transmitter);
  EXPECT_EQ(a.comment, b.comment);
  EXPECT_EQ(a.attributes, b.attributes);
  // Signals are matched by position, so their order must survive the round trip; the size ASSERT
  // keeps the index in range on both sides.
  ASSERT_EQ(a.signals.size(), b.signals.size());
  for (size_t i = 0; i < a.signals.size(); ++i) ExpectSameSignal(*a.signals[i], *b.signals[i]);
}

// Nodes, value tables and messages are also compared by index, so reading the text back must keep
// their order.
inline void ExpectSameDatabase(const Database& a, const Database& b) {
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.comment, b.comment);
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (size_t i = 0; i < a.nodes.size(); ++i) {
    EXPECT_EQ(a.nodes[i].name, b.nodes[i].name);
    EXPECT_EQ(a.nodes[i].comment, b.nodes[i].comment);
    EXPECT_EQ(a.nodes[i].attributes, b.nodes[i].attributes);
  }
  ASSERT_EQ(a.value_tables.size(), b.value_tables.size());
  for (size_t i = 0; i < a.value_tables.size(); ++i) {
    EXPECT_EQ(a.value_tables[i].name, b.value_tables[i].name);
    EXPECT_EQ(a.value_tables[i].entries, b.value_tables[i].entries);
  }
  EXPECT_EQ(a.definitions, b.definitions);
  EXPECT_EQ(a.attributes, b.attributes);
  ASSERT_EQ(a.messages.size(), b.messages.size());
  for (size_t i = 0; i < a.messages.size(); ++i) ExpectSameMessage(*a.messages[i], *b.messages[i]);
}

}  // namespace candb
