#pragma once
// The contract of the partner card's sheets, which every host (the card,
// the service central's registration tab, the contracts form) relies on:
// a sheet docks itself into its owner, takes the partner through one load
// operation that skips a repeat of the previous call and refuses partners
// the user's access letters hide, can widen itself to every partner of the
// head office, exposes its main data source, and answers print and preview
// with the quick listing of that source.
//
// Sheets are made by name through one registry, so that the card creates
// each sheet of its table without knowing its class.
#include <QHash>
#include <QStringList>
#include <functional>

#include "base/forms/tovr1.h"
#include "platform/ui/Mensagens.h"

namespace db {
class DataSet;
}

class TFolhaFicha : public TfrmFichaPai, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TFolhaFicha(QWidget* dono);

  // The one load operation: by head office (every partner whose
  // CODPARCMATRIZ is the head-office code; 0 stands for the partner
  // itself), the head office and the partner. A call with the same values
  // as the last one does nothing. Raises the access refusals of the user's
  // letters (L: clients, N: suppliers) whatever the host.
  void Carrega(bool porMatriz, qint64 matriz, qint64 parceiro);
  // Forgets the last call, so that the next one loads again.
  void Esquece();
  bool Carregada() const { return carregada_; }
  bool PorMatriz() const { return porMatriz_; }
  qint64 Matriz() const { return matriz_; }
  qint64 Parceiro() const { return parceiro_; }

  // The sheet's main data source (what the card's grid and edit menu
  // follow); nullptr when it has none.
  virtual db::DataSet* FonteDados() { return nullptr; }
  // The title of the quick listing.
  virtual QString TituloListagem() const { return windowTitle(); }
  // Print (true) or preview of the sheet's list.
  virtual void Imprime(bool imprimir);
  bool RecebeMensagem(int mensagem, QWidget* origem) override;

  // The access refusal of a partner for the logged user (empty: none).
  static QString RecusaAcesso(bool cliente, bool fornecedor);
  // The by-head-office form of a sheet's SQL: the partner condition
  // (the line holding condicao) becomes "PAR.CODPARCMATRIZ = :CODPARC" and
  // the markers "/*matriz" and "matriz*/" around the join to TGFPAR go.
  static QStringList ReescrevePorMatriz(const QStringList& sql, const QString& condicao);

 protected:
  // What the sheet loads (the base already skipped repeats and checked
  // the access).
  virtual void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) = 0;

 private:
  bool carregada_ = false, porMatriz_ = false;
  qint64 matriz_ = 0, parceiro_ = 0;
};

// " Matriz: " or " Parceiro: " and the name of the partner whose data a sheet
// shows: the head office (the partner itself when matriz is 0) or the partner.
QString DescricaoDono(bool porMatriz, qint64 matriz, qint64 parceiro);

// ---- the registry of sheets ---------------------------------------------------------
using TFabricaFolha = std::function<TFolhaFicha*(QWidget* dono)>;
// Registers a sheet under its name ("Financeiro", "Cadastro", ...).
void RegistraFolha(const QString& nome, TFabricaFolha fabrica);
void RemoveFolha(const QString& nome);
bool FolhaRegistrada(const QString& nome);
// A new sheet of the name, owned by dono; nullptr when none is registered.
TFolhaFicha* CriaFolha(const QString& nome, QWidget* dono);
QStringList FolhasRegistradas();
