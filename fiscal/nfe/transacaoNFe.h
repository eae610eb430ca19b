#pragma once
// The transaction of an NF-e run: its own when the caller holds none,
// committed and begun again between the run's phases; inside the caller's
// transaction nothing is committed or rolled back here. Left unended, its
// own transaction is rolled back.
#include "platform/db/Connection.h"

class TTransacaoNFe {
 public:
  explicit TTransacaoNFe(db::Connection& c) : c_(c), propria_(!c.InTransaction()) {
    if (propria_) t_ = c_.StartTransaction();
  }
  ~TTransacaoNFe() {
    if (!propria_ || !t_.Valid()) return;
    try {
      c_.Rollback(t_);
    } catch (...) {
    }
  }
  TTransacaoNFe(const TTransacaoNFe&) = delete;
  TTransacaoNFe& operator=(const TTransacaoNFe&) = delete;
  bool Propria() const { return propria_; }
  // Commits the phase and begins the next one.
  void Renova() {
    if (!propria_) return;
    if (t_.Valid()) c_.Commit(t_);
    t_ = c_.StartTransaction();
  }
  // Undoes the phase and begins the next one.
  void Desfaz() {
    if (!propria_) return;
    if (t_.Valid()) c_.Rollback(t_);
    t_ = c_.StartTransaction();
  }
  void Encerra() {
    if (!propria_ || !t_.Valid()) return;
    c_.Commit(t_);
    t_ = db::TransactionTicket();
  }

 private:
  db::Connection& c_;
  bool propria_;
  db::TransactionTicket t_;
};
