/*
 * Builds and searches the display lines of the numbered release events. A fixed table feeds one
 * process-wide list, filled on first use because two of its lines depend on parameters of the
 * logged database; the lookup by number reads that list, and the two field handlers translate
 * between the stored integer and the shown text. After a change of database
 * EsqueceEventosLiberacao has to run, or the lines built for the previous one go on being served.
 */
#include "base/security/eventosLiberacao.h"

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/db/Field.h"

namespace {

// Event n is read at index n - 1, so event 64 is kEventos[63]; an entry taken out or moved would
// shift the ones after it. The two-digit prefix is what the lookup compares, so it has to agree
// with the position.
const char* const kEventos[] = {
    "01-Desconto Tipo Negociação",
    "02-Desconto Produto",
    "03-Limite de Crédito",
    "04-Prazo",
    "05-Prazo Médio Máximo",
    "06-Prazo Máximo",
    "07-Prazo Cad.Parceiro",
    "08-Atraso",
    "09-Tempo Inativo",
    "10-Estoque",
    "11-Data Tabela de Preço",
    "12-Frete CIF",
    "13-Valor Mínimo Tipo Negoc.",
    "14-Valor Máximo Tipo Negoc.",
    "15-Limite Créd.Mensal.",
    "16-Metas de Despesa",
    "17-Procedure de Validação de Desconto",
    "18-Confirmação de Nota",
    "19-Lucro Mínimo",
    "20-Lançamento de Compras p/Contrato",
    "21-Fórmula Desc.Máx.Tipo Negociação",
    "22-D e s a t i v a d o",
    "23-Bonificação",
    "24-Autorização de Pagamento",
    "25-Desconto por Item da Nota",
    "26-Limite de Crédito p/ Média Negociações",
    "27-Fórmula Desc.Máx.Tipo Negoc. por Item",
    "28-Limite de Bonificação por Projeto",
    "29-Desconto no Financeiro",
    "30-Perdão de Multa no Financeiro",
    "31-Perdão de Juros no Financeiro",
    "32-Descontos Financeiros por Parceiro",
    "33-Antecipação de Orçamento",
    "34-Suplementação de Orçamento",
    "35-Transferência de Orçamento",
    "36-EPI Antes do Vencimento",
    "37-EPI Sem Devolução",
    "38-Características de Análises de Laudo",
    "39-Quantidade de Parcelas na Renegociação",
    "40-Solicitação de Compra p/produto em Estoque",
    "41-Confirmação de Nota com análise dos itens",
    "42-Limite de Crédito por Grupo de Tip.Título",
    "43-Desconto em Medição de Contrato",
    "44-Liberação exigida pela TOP",
    "45-Liberação para Laudo de matéria prima.",
    "46-Liberação de conferência de impostos.",
    "47-Liberação de desvios em pesagens.",
    "48-Margem de Contribuição Mínima",
    "49-Desconto de Frete.",
    "50-Desconto de Grande Carga",
    "51-Desconto Progressivo Extra",
    "52-Despesas de CPR",
    "53-Capacidade Produção Diária em M3",
    "54-Orçamento por Intervalo único",
    "55-Liberação de grupo de autorização",
    "56-Variação percentual no custo pedido/nota",
    "57-Variação no prazo médio de compra",
    "58-Variação na quantidade Pedido/Nota",
    "59-Validação de prazo Pedido/Nota",
    "60-Validação da quantidade de pedidos pendentes no estoque",
    "61-Liberação de data de validade menor que o previsto.",
    "62-Liberação Comercial (TovrelaW).",
    "63-Liberação Financeira (TovrelaW).",
    "64-Liberação de corte de pedido (Conferência).",
    "65-Variação no valor Pedido/Nota",
};

QStringList& listaCompartilhada() {
  static QStringList lista;
  return lista;
}
bool& listaCarregada() {
  static bool carregada = false;
  return carregada;
}

}  // namespace

void CarregarEventosLiberacao(QStringList& lista) {
  lista.clear();
  const bool m3 = DmTSI().ParamLogico("VALM3DTENT") == "S";
  const bool corte = DmTSI().ParamLogico("UTILIZALIBCORTE") == "S";
  for (int evento = 1; evento <= 65; ++evento) {
    // Leaving out event 64 puts the line of event 65 at index 63, so an index in the finished list
    // is not an event number. Search by prefix instead.
    if (evento == 64 && !corte) continue;
    if (evento == 53 && !m3) {
      lista << QStringLiteral("53-OPCIONAL NÃO HABILITADO (Capacidade Produção Diária em M3)");
      continue;
    }
    lista << QString::fromUtf8(kEventos[evento - 1]);
  }
}

QStringList& ListaEventosLiberacao() {
  if (!listaCarregada()) {
    CarregarEventosLiberacao(listaCompartilhada());
    // Set after the fill, so an exception while the parameters are read leaves the list marked as
    // not loaded and the next call tries again.
    listaCarregada() = true;
  }
  return listaCompartilhada();
}

void EsqueceEventosLiberacao() {
  listaCompartilhada().clear();
  listaCarregada() = false;
}

QString TextoEventoLiberacao(int evento) {
  // Padding makes 7 into "07", which matches "07-Prazo Cad.Parceiro"; event 64 finds nothing while
  // its line is left out.
  const QString chave = IntToStrZero(evento, 2);
  for (const QString& linha : ListaEventosLiberacao())
    if (linha.left(2) == chave) return linha;
  return QString();
}

void TextoEventoLiberacao(const db::Field& campo, QString& texto) {
  texto = campo.IsNull() ? QString() : TextoEventoLiberacao(static_cast<int>(campo.AsInteger()));
}

int NumeroEventoLiberacao(const QString& linha) {
  const int traco = linha.indexOf('-');
  bool ok = false;
  // Without a dash after the first character the whole text is tried, so "12" gives 12.
  const int n = (traco > 0 ? linha.left(traco) : linha).trimmed().toInt(&ok);
  return ok ? n : 0;
}

void GravaEventoLiberacao(db::Field& campo, const QString& texto) {
  bool ok = false;
  // A one-digit entry is accepted alone, "7", but "7-Prazo" yields "7-", which is no number and
  // stores 0.
  const int n = texto.left(2).trimmed().toInt(&ok);
  campo.SetAsInteger(ok ? n : 0);
}

bool EventoPercentual(int evento) {
  switch (evento) {
    case 1: case 2: case 19: case 21: case 25: case 27: case 29:
    case 30: case 31: case 43: case 48: case 49: case 58: case 65:
      return true;
    default:
      return false;
  }
}

void LigaCampoEvento(db::Field& campo) {
  // Neither handler captures anything, so both stay valid for as long as the field keeps them.
  campo.OnGetText = [](const db::Field& f, QString& t, bool) { TextoEventoLiberacao(f, t); };
  campo.OnSetText = [](db::Field& f, const QString& t) { GravaEventoLiberacao(f, t); };
}
