#pragma once
// The warehouse terminal as the tests play it: it opens a conference on a
// receiving or separation, writes the counted rows (TGWCOI) as a scanner
// would, ends the count, asks a recount (a conference task with an open
// item) and executes task items (TGWITT).
#include <QString>

#include "base/conversoes.h"
#include "platform/db/Connection.h"

namespace dvtest {

class TerminalWms {
 public:
  explicit TerminalWms(db::Connection& c) : c_(c) {}

  struct Contagem {
    QString CodBarra;
    int CodProd = 0;
    double Qtde = 0;
    double Avaria = 0;
    QString Controle = QStringLiteral(" ");
    QString AceitarDif = QStringLiteral("N");
    QString Devolver = QStringLiteral("N");
    QString ReceberAvaria = QStringLiteral("N");
    QString TipoVolume = QStringLiteral("P");
  };

  // The conference opens and the receiving goes into conference (1); at the
  // end of the count it waits for the check (2).
  void IniciaRecebimento(qint64 nuConf, qint64 nuRecebimento) {
    Conferencia(nuConf, QStringLiteral("R"), QStringLiteral("S"));
    c_.ExecSQL(QStringLiteral("UPDATE TGWREC SET NUCONFERENCIA = :C, SITUACAO = 1 WHERE NURECEBIMENTO = :R"),
               {{QStringLiteral("C"), conv::Int(nuConf)}, {QStringLiteral("R"), conv::Int(nuRecebimento)}});
  }
  void EncerraRecebimento(qint64 nuConf, qint64 nuRecebimento) {
    Encerra(nuConf);
    c_.ExecSQL(QStringLiteral("UPDATE TGWREC SET SITUACAO = 2 WHERE NURECEBIMENTO = :R"),
               {{QStringLiteral("R"), conv::Int(nuRecebimento)}});
  }
  // A separation in conference (3), then waiting for the check (4).
  void IniciaSeparacao(qint64 nuConf, qint64 nuSeparacao, const QString& destFinal = QStringLiteral("S")) {
    Conferencia(nuConf, QStringLiteral("S"), destFinal);
    c_.ExecSQL(QStringLiteral("UPDATE TGWSEP SET NUCONFERENCIA = :C, SITUACAO = 3 WHERE NUSEPARACAO = :S"),
               {{QStringLiteral("C"), conv::Int(nuConf)}, {QStringLiteral("S"), conv::Int(nuSeparacao)}});
  }
  void EncerraSeparacao(qint64 nuConf, qint64 nuSeparacao) {
    Encerra(nuConf);
    c_.ExecSQL(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 4 WHERE NUSEPARACAO = :S"),
               {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  }

  // One scanned row; its sequence.
  int Conta(qint64 nuConf, const Contagem& k) {
    const int seq = c_.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGWCOI WHERE "
                                                  "NUCONFERENCIA = :C"),
                                   {{QStringLiteral("C"), conv::Int(nuConf)}})
                        .toInt();
    c_.ExecSQL(QStringLiteral("INSERT INTO TGWCOI (NUCONFERENCIA, SEQUENCIA, CODBARRA, CODPROD, CONTROLE, QTDECONF, "
                              "QTDAVARIA, QTDEDIF, ACEITARDIF, RECEBERAVARIA, DEVOLVER, IGNORAR, RECONTAGEM, TIPOVOLUME) "
                              "VALUES (:C, :S, :B, :P, :CT, :Q, :A, 0, :AD, :RA, :D, 'N', 'N', :TV)"),
               {{QStringLiteral("C"), conv::Int(nuConf)},
                {QStringLiteral("S"), conv::Int(seq)},
                {QStringLiteral("B"), conv::Txt(k.CodBarra)},
                {QStringLiteral("P"), conv::Int(k.CodProd)},
                {QStringLiteral("CT"), conv::Txt(k.Controle)},
                {QStringLiteral("Q"), conv::Num(k.Qtde)},
                {QStringLiteral("A"), conv::Num(k.Avaria)},
                {QStringLiteral("AD"), conv::Txt(k.AceitarDif)},
                {QStringLiteral("RA"), conv::Txt(k.ReceberAvaria)},
                {QStringLiteral("D"), conv::Txt(k.Devolver)},
                {QStringLiteral("TV"), conv::Txt(k.TipoVolume)}});
    return seq;
  }
  // The rows counted so far are left out of the next check (a recount
  // replaces them).
  void MarcaRecontagem(qint64 nuConf, int codProd) {
    c_.ExecSQL(QStringLiteral("UPDATE TGWCOI SET RECONTAGEM = 'S' WHERE NUCONFERENCIA = :C AND CODPROD = :P"),
               {{QStringLiteral("C"), conv::Int(nuConf)}, {QStringLiteral("P"), conv::Int(codProd)}});
  }

  // A recount: a conference task (code 1) with one open item of the
  // product; the task's number.
  qint64 PedeRecontagem(qint64 nuConf, int codEmp, int codProd, const QString& controle = QStringLiteral(" ")) {
    const qint64 nuTarefa =
        c_.SelectValue(QStringLiteral("SELECT COALESCE(MAX(NUTAREFA), 0) + 1 FROM TGWTAR")).toLongLong();
    c_.ExecSQL(QStringLiteral("INSERT INTO TGWTAR (NUTAREFA, CODTAREFA, SITUACAO, NUCONFERENCIA) VALUES (:T, 1, 'A', :C)"),
               {{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("C"), conv::Int(nuConf)}});
    c_.ExecSQL(QStringLiteral("INSERT INTO TGWITT (NUTAREFA, SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CONTROLE, SITUACAO, "
                              "TIPTAREFA) VALUES (:T, 1, :E, 0, :P, :CT, 'A', 'A')"),
               {{QStringLiteral("T"), conv::Int(nuTarefa)},
                {QStringLiteral("E"), conv::Int(codEmp)},
                {QStringLiteral("P"), conv::Int(codProd)},
                {QStringLiteral("CT"), conv::Txt(controle)}});
    return nuTarefa;
  }
  // A task item done at the terminal.
  void ExecutaItem(qint64 nuTarefa, int sequencia) {
    c_.ExecSQL(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'F' WHERE NUTAREFA = :T AND SEQUENCIA = :S"),
               {{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(sequencia)}});
  }

 private:
  void Conferencia(qint64 nuConf, const QString& tipo, const QString& destFinal) {
    c_.ExecSQL(QStringLiteral("INSERT INTO TGWCON (NUCONFERENCIA, TIPCONF, SITUACAO, DESTFINAL) VALUES (:C, :T, 'A', :D)"),
               {{QStringLiteral("C"), conv::Int(nuConf)},
                {QStringLiteral("T"), conv::Txt(tipo)},
                {QStringLiteral("D"), conv::Txt(destFinal)}});
  }
  void Encerra(qint64 nuConf) {
    c_.ExecSQL(QStringLiteral("UPDATE TGWCON SET SITUACAO = 'F' WHERE NUCONFERENCIA = :C"),
               {{QStringLiteral("C"), conv::Int(nuConf)}});
  }
  db::Connection& c_;
};

}  // namespace dvtest
