// The cell collection of a sheet: cells listed in any order, over many row
// blocks, found by row and column, handed out by position in the order of
// listing, deleted and listed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/xls/XLSModel.h"

using namespace xls;

TEST(XlsCells, ListedInAnyOrderFoundByRowAndColumn) {
  TWorkbook book(1);
  TCells& cells = book.Sheets().GetItem(0)->Cells();
  // 1,200 cells over rows 0 to 65,535, listed in a shuffled order: more
  // than one array of cells and many row blocks.
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < 400; ++i)
    for (int col : {0, 7, 255}) places.push_back({(i * 163) % 65536, col});
  places.push_back({65535, 1});
  std::shuffle(places.begin(), places.end(), std::mt19937(7));
  for (size_t i = 0; i < places.size(); ++i)
    cells.GetCell(places[i].first, places[i].second)->SetValue(TXLSVariant::Double(static_cast<double>(i)));
  ASSERT_EQ(cells.Count(), static_cast<int>(places.size()));
  for (size_t i = 0; i < places.size(); ++i) {
    const TCell* found = cells.FindCell(places[i].first, places[i].second);
    ASSERT_TRUE(found) << places[i].first << "," << places[i].second;
    EXPECT_EQ(found->Value().AsDouble(), static_cast<double>(i));
    EXPECT_EQ(cells.GetItem(static_cast<int>(i)), found);  // the order of listing
  }
  EXPECT_EQ(cells.FindCell(1, 0), nullptr);
  EXPECT_EQ(cells.FindCell(163, 8), nullptr);
  EXPECT_EQ(cells.FindCell(65535, 0), nullptr);

  // Deleted cells are gone by key and by position; their places serve new
  // cells without disturbing the others.
  for (int i = 0; i < 100; ++i) cells.GetItem(0)->Delete();
  ASSERT_EQ(cells.Count(), static_cast<int>(places.size()) - 100);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(cells.FindCell(places[i].first, places[i].second), nullptr);
  for (int i = 0; i < 100; ++i) cells.GetCell(1, i)->SetValue(TXLSVariant::WideText(QString::number(i)));
  for (size_t i = 100; i < places.size(); ++i)
    ASSERT_EQ(cells.FindCell(places[i].first, places[i].second)->Value().AsDouble(), static_cast<double>(i));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(cells.FindCell(1, i)->Value().Wide(), QString::number(i));
  EXPECT_EQ(cells.IndexOf(cells.FindCell(1, 99)), cells.Count() - 1);
}

// A looked-up cell that nothing changes stays out of the sheet, and the next
// lookup of a missing place replaces it.
TEST(XlsCells, PendingCellIsReplacedByTheNextLookup) {
  TWorkbook book(1);
  TCells& cells = book.Sheets().GetItem(0)->Cells();
  for (int i = 0; i < 1000; ++i) cells.GetCell(i, i % 256);  // never listed
  EXPECT_EQ(cells.Count(), 0);
  cells.GetCell(3, 3)->SetValue(TXLSVariant::Double(3));
  EXPECT_EQ(cells.Count(), 1);
  EXPECT_EQ(cells.GetItem(0)->Row(), 3);
}
