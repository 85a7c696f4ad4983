// A stand-in for the web services on 127.0.0.1: fixed answers by path, every request noted.
import http from "node:http";
import type { AddressInfo } from "node:net";

export interface StandIn {
  origin: string;
  requests: string[];
  close(): Promise<void>;
}

// A fixed answer (status 200 unless given), or a handler that answers the request itself.
export type Answer =
  | { type: string; body: string | Buffer; status?: number }
  | ((request: http.IncomingMessage, response: http.ServerResponse) => void);

// The answers are looked up when each request comes, so a test may add some once it
// knows the stand-in's origin.
export async function standIn(answers: Record<string, Answer>): Promise<StandIn> {
  const requests: string[] = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url ?? "");
    const answer = answers[new URL(request.url ?? "/", "http://x").pathname];
    if (!answer) {
      response.writeHead(404).end();
    } else if (typeof answer === "function") {
      answer(request, response);
    } else {
      response.writeHead(answer.status ?? 200, { "Content-Type": answer.type }).end(answer.body);
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
