// The "Channel watch" dock: every channel with its newest value and last reduced record, and a
// small scope of the channel chosen in the table.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include "simhost/window/channel_watch.hpp"

namespace simhost::window {

class WatchModel : public QAbstractTableModel {
 public:
  explicit WatchModel(ChannelWatch& watch, QObject* parent = nullptr)
      : QAbstractTableModel(parent), watch_(watch) {}
  enum Column { kName, kUnit, kUsed, kAsync, kNewest, kReduced, kColumns };
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // After ChannelWatch::Refresh: a reset when rows changed, else the value columns changed.
  void Refreshed(bool rowsChanged);

 private:
  ChannelWatch& watch_;
};

class ScopeView : public QWidget {
 public:
  explicit ScopeView(ChannelWatch& watch, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {320, 110}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChannelWatch& watch_;
};

class ChannelWatchPanel : public QWidget {
 public:
  explicit ChannelWatchPanel(Engine& engine, QWidget* parent = nullptr);
  // One chunk's refresh.
  void Refresh();
  ChannelWatch& Logic() { return watch_; }
  QTableView* Table() const { return table_; }
  ScopeView* Scope() const { return scope_; }

 private:
  ChannelWatch watch_;
  WatchModel* model_;
  QTableView* table_;
  ScopeView* scope_;
};

}  // namespace simhost::window
