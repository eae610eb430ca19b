#include "finance/settlement/autentica.h"

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace autentica {

// The registered dialog (none until frmAutentica registers it).
TJanela& Janela() {
  static TJanela j;
  return j;
}

void DefineJanela(TJanela janela) { Janela() = std::move(janela); }

qint64 ProximaAutenticacao(TDmTSI& dm, int codUsu) {
  db::Transaction t(dm.dba);
  const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}}};
  // Raised and read under the row's lock: never two equal numbers.
  const int n = dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = COALESCE(INTEIRO, 0) + 1"
                                              " WHERE CHAVE = 'AUTENTICA' AND CODUSU = :CODUSU"),
                               p);
  if (n == 0)
    throw Exception(QStringLiteral("Parâmetro \"AUTENTICA\" não foi encontrado para o usuário ") + QString::number(codUsu));
  const qint64 v =
      dm.dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'AUTENTICA' AND CODUSU = :CODUSU"), p)
          .toLongLong();
  t.Commit();
  return v;
}

QByteArray Bytes(const QString& texto, bool fim) {
  QByteArray b("\x1b\x0f");
  b += texto.toLatin1();
  if (fim) b += QByteArray("\x1b~0");
  b += QByteArray("\x1b\x12\r\n");
  return b;
}

QString TextoValor(num::Decimal valor) {
  return PreencheEsquerda(os::FormatFloat(QStringLiteral("#,##0.00"), valor.Valor()), 10, QLatin1Char(' '));
}

bool TipoTituloAutenticado(const QString& lista, int codTipTit) {
  for (const QString& parte : lista.split(QLatin1Char(','))) {
    bool ok = false;
    const int codigo = parte.trimmed().toInt(&ok);
    if (ok && codigo == codTipTit) return true;
  }
  return false;
}

qint64 AutenticaBaixa(TDmTSI& dm, qint64 nuFin, const QString& listaNuBco, num::Decimal valor) {
  qint64 contador = 0;
  const int usuario = dmTGF().UsuarioAutenticacao();
  if (usuario != -1) {
    contador = ProximaAutenticacao(dm, usuario);
    if (Janela()) Janela()(dm, nuFin, contador, listaNuBco, valor);
  }
  const int codTipTit = dm.dba.SelectValue(QStringLiteral("SELECT CODTIPTIT FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                           {{QStringLiteral("NUFIN"), {nuFin, db::FieldType::Integer}}})
                            .toInt();
  const QString tipos = dm.ParamTexto(QStringLiteral("TIPTITAUTENTIC")).trimmed();
  if (codTipTit != 0 && !tipos.isEmpty() && TipoTituloAutenticado(tipos, codTipTit))
    ui::ShowMessage(QStringLiteral("Este programa não pode usar a impressora fiscal"));
  return contador;
}

}  // namespace autentica
