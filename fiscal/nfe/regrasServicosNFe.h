#pragma once
// The rules of the NF-e services window of one note, without widgets: which
// service the user may choose, the field checks of voiding and cancelling,
// the printing rights, and the running of each service with its answers in
// the memo lines. The window only shows what this decides.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNFEFiscal;

class TRegrasServicosNFe {
 public:
  TRegrasServicosNFe(TdmNFEFiscal& nfe, TDmTSI& dm);

  enum Servico { Status = 0, Enviar, Situacao, Danfe, Inutilizacao, Cancelamento, BuscaAutorizacao };
  // The captions of the services, by index.
  static QStringList Itens();
  // Loads the note (a cancelled note through its cancelled-note record) and
  // remembers its status and version; raises when the note is no NF-e.
  void Prepara(qint64 nuNota, bool cancelada, bool direitoEspecial);
  // The caption of a service for this note ("Enviar como DPEC" for a DPEC
  // note not yet registered).
  QString Titulo(int servico) const;

  // The refusal of choosing a service (empty: allowed).
  QString RecusaEscolha(int servico) const;
  static bool MostraInutilizacao(int servico) { return servico == Inutilizacao; }
  static bool MostraJustificativa(int servico) { return servico == Inutilizacao || servico == Cancelamento; }

  // The field a refusal points at.
  enum Campo { Nenhum = -1, Empresa, DataMovimento, Modelo, SerieNota, NotaInicial, NotaFinal, Justificativa };
  struct TRecusa {
    QString Texto;
    Campo Foco = Nenhum;
    explicit operator bool() const { return !Texto.isEmpty(); }
  };
  // The justification trimmed in place; empty or under 15 characters is
  // refused.
  static TRecusa ValidaJustificativa(QString& texto);
  struct TInutilizacao {
    bool EmpresaValida = false;  // the lookup holds an existing company
    int CodEmp = 0;
    TDateTime DtMov = 0;
    int Modelo = 0;
    QString Serie;
    qint64 NotaInicial = 0, NotaFinal = 0;
    QString Justificativa;
  };
  static TRecusa ValidaInutilizacao(TInutilizacao& d);
  // The companies the voiding may name: the user's company and its
  // branches when the user is tied to one, else every company.
  QString SqlEmpresas() const;

  // Runs a service; the answers go to memo (emptied first). The fields of
  // voiding and cancelling come in campos. Refusals raise.
  void Executa(int servico, QStringList& memo, TInutilizacao campos);
  // The situation query of the cancelled note.
  void ConsultaCancelada(QStringList& memo);
  // The question asked when the authority holds the note approved or denied
  // while it is sent or awaiting correction here (empty: no question).
  QString PerguntaSituacao(const QString& resposta) const;

  // The question (true: Yes) and the manager's authorisation of a DANFE
  // printing; the window sets them.
  std::function<bool(const QString&)> Pergunta;
  std::function<bool()> AutorizaGerente;
  bool AutorizaImpressao() const;

  qint64 NuNota = 0;
  bool Cancelada = false, DireitoEspecial = false, EnviaComoDPEC = false, ImpNFCentral = false;
  // As read at opening; never refreshed while the window is open.
  QString StatusNFe;
  int VersaoNFe = 0;
  QString TipMov, ChaveNFe, NumReceb;
  qint64 NuLoteNFe = 0;

 private:
  void ExigeDireitoCancelar(int servico) const;
  TdmNFEFiscal& nfe_;
  TDmTSI& dm_;
};
