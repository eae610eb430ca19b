#include "commercial/notes/criaNota.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/copiaRegistro.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace {
namespace criaNotaLocal {

bool TemNuNota(const criaNota::Colunas& colunas) {
  for (auto it = colunas.cbegin(); it != colunas.cend(); ++it)
    if (it.key().compare(QLatin1String("NUNOTA"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void Copia(db::Connection& c, const QString& tabela, const criaNota::TCopia& copia, qint64 nuNota) {
  if (TemNuNota(copia.Novos)) throw Exception(QStringLiteral("O número da nota é dado pelo motor de notas."));
  conv::Binds chave = copia.Parametros;
  chave.append({QStringLiteral("ORIGEM"), conv::Int(copia.Origem)});
  criaNota::Colunas novos = copia.Novos;
  novos.insert(QStringLiteral("NUNOTA"), conv::Int(nuNota));
  copia_registro::CopiaRegistro(
      c, tabela, QStringLiteral("NUNOTA = :ORIGEM") + (copia.Filtro.isEmpty() ? QString() : QStringLiteral(" AND ") + copia.Filtro),
      chave, novos);
}

}  // namespace criaNotaLocal
}  // namespace

namespace criaNota {

qint64 CriaNota(TDmTSI& dm, const TPedidoNota& p) {
  using namespace criaNotaLocal;
  db::Connection& c = dm.dba;
  if (TemNuNota(p.Cabecalho)) throw Exception(QStringLiteral("O número da nota é dado pelo motor de notas."));
  for (const Colunas& l : p.Itens + p.Origens)
    if (TemNuNota(l)) throw Exception(QStringLiteral("O número da nota é dado pelo motor de notas."));
  if (p.Modelo == 0 && p.Cabecalho.isEmpty()) throw Exception(QStringLiteral("A nota a criar não tem cabeçalho."));
  db::Transaction t(c);
  const qint64 nuNota = dm.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), p.EmpresaContador, 0);
  if (nuNota <= 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  Colunas cabecalho = p.Cabecalho;
  cabecalho.insert(QStringLiteral("NUNOTA"), conv::Int(nuNota));
  if (p.Modelo != 0) {
    if (copia_registro::CopiaRegistro(c, QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA = :MODELO"),
                                      {{QStringLiteral("MODELO"), conv::Int(p.Modelo)}}, cabecalho) == 0)
      throw Exception(QStringLiteral("Não foi encontrado a nota modelo com o número único: ") + QString::number(p.Modelo));
  } else {
    copia_registro::InsereRegistro(c, QStringLiteral("TGFCAB"), cabecalho);
  }
  QList<Colunas> itens = p.Itens;
  if (p.ItensDoCabecalho) itens += p.ItensDoCabecalho(nuNota);
  for (Colunas l : itens) {
    if (TemNuNota(l)) throw Exception(QStringLiteral("O número da nota é dado pelo motor de notas."));
    l.insert(QStringLiteral("NUNOTA"), conv::Int(nuNota));
    copia_registro::InsereRegistro(c, QStringLiteral("TGFITE"), l);
  }
  for (const TCopia& i : p.ItensCopiados) Copia(c, QStringLiteral("TGFITE"), i, nuNota);
  for (Colunas l : p.Origens) {
    l.insert(QStringLiteral("NUNOTA"), conv::Int(nuNota));
    copia_registro::InsereRegistro(c, QStringLiteral("TGFVAR"), l);
  }
  for (const TCopia& o : p.OrigensCopiadas) Copia(c, QStringLiteral("TGFVAR"), o, nuNota);
  if (p.Vinculos) p.Vinculos(nuNota);
  FinalizaNota(nuNota, p);
  t.Commit();
  return nuNota;
}

void FinalizaNota(qint64 nuNota, const TPedidoNota& p) {
  TdmNumeracao& motor = RegistroDmNumeracao::Instancia();
  if (p.Calcula) motor.CalculaICMS(nuNota, 1);
  if (p.Titulos)
    RegistroDmGeraFin::Instancia().GeraFinanceiro(nuNota, *p.Titulos, 0,
                                                  p.TitulosProvisorios ? QStringLiteral("S") : QStringLiteral("N"));
  if (p.Confirma) motor.ConfirmaNota(nuNota);
}

}  // namespace criaNota
